// Allocation failure inside the key schedule and the string format: with operator new
// failing from its n-th call on (for every n until a call completes without meeting a
// failure), SetStringKey, CipherString, DecipherString and DecipherText end in an
// exception or in the right result, never in a crash, a leak or a wrong result, and the
// object works normally once memory is back.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "norvane/core/data_block.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "tests/support/allocation_hook.h"

namespace norvane {
namespace {

// Allocation number From (counted from 0 at arming) and every one after it fail.
void Arm(long From) {
  test::FailAllocation(From + 1, test::TAllocFailure::kFromThenOn);
}

void Disarm() {
  test::FailAllocation(0);
}

const std::string kKey = "allocation failures";
const std::string kText = "a text that is long enough to need a few blocks and allocations";

// Runs Call with allocations failing from the n-th on, for n = 0, 1, ... until a run meets
// no failure. Call returns true when its result is right; an exception must be a library
// kind or std::bad_alloc. Nothing may stay allocated after a run.
template <class F>
void ForEveryFailurePoint(F&& Call) {
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocations fail from number " + std::to_string(n));
    const long LiveBefore = test::LiveAllocations();
    bool Completed = false;
    bool Met = false;
    {
      try {
        Arm(n);
        const bool Right = Call();
        Met = test::AllocationFailed();
        Disarm();
        EXPECT_TRUE(Right);
        Completed = true;
      } catch (const std::bad_alloc&) {
        Disarm();
      } catch (const Exception&) {
        Disarm();
      } catch (...) {
        Disarm();
        ADD_FAILURE() << "an exception of another kind left the library";
      }
    }
    EXPECT_EQ(test::LiveAllocations(), LiveBefore) << "a failed allocation leaked memory";
    if (Completed && !Met) {
      // No failure was met; the call allocates, so failures were met before.
      EXPECT_GT(n, 0);
      return;
    }
    ASSERT_LT(n, 100000) << "the call never completes";
  }
}

TEST(AllocationFaults, SetStringKeyNeverLeavesAHalfKey) {
  TVeskCipher Good;
  Good.SetStringKey(kKey);
  const TDataBlock Block{{1, 2, 3, 4}};
  const TDataBlock Want = Good.Encipher(Block);
  ForEveryFailurePoint([&] {
    TVeskCipher v;
    v.SetStringKey(kKey);
    return v.Encipher(Block) == Want;
  });
  // An object whose key setting failed takes the next key normally.
  TVeskCipher v;
  Arm(3);
  EXPECT_ANY_THROW(v.SetStringKey(kKey));
  Disarm();
  v.SetStringKey(kKey);
  EXPECT_EQ(v.Encipher(Block), Want);
}

TEST(AllocationFaults, StringFormat) {
  for (const TCipherMode Mode : {cmECB, cmCBC}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TZavidizCipher Writer;
    Writer.CipherMode = Mode;
    Writer.InitVect = TDataBlock{{5, 4, 3, 2}};
    const std::string Line = Writer.CipherString(kText, kKey);
    const std::string Whole = TZavidizCipher().DecipherString(Line, kKey, true);

    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = Writer.InitVect;
    ForEveryFailurePoint([&] { return z.CipherString(kText, kKey) == Line; });
    EXPECT_EQ(z.CipherString(kText, kKey), Line);

    TZavidizCipher d;
    ForEveryFailurePoint([&] { return d.DecipherString(Line, kKey, true) == Whole; });
    ForEveryFailurePoint([&] { return d.DecipherString(Line, kKey, false) == Whole; });
    ForEveryFailurePoint([&] { return d.DecipherText(Line, kKey, true) == kText; });
    EXPECT_EQ(d.DecipherText(Line, kKey, false), kText);
    EXPECT_EQ(d.CipherMode, Mode);
  }
}

}  // namespace
}  // namespace norvane
