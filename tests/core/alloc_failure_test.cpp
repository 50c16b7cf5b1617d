// Allocation failure inside the key schedule: SetStringKey must refuse a half-computed key
// instead of leaving it in force, and nothing may leak, whichever allocation fails.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "norvane/core/vesk_cipher.h"
#include "norvane/host/exception.h"
#include "tests/support/failing_new.h"

namespace norvane {
namespace {

TEST(KeyScheduleAllocationFailure, IsRefusedNeverSilentlyHalfApplied) {
  const std::string Key = "a key that is long enough to allocate";
  TVeskCipher Good;
  Good.SetStringKey(Key);
  const TDataBlock Plain{{1, 2, 3, 4}};
  const TDataBlock Expected = Good.Encipher(Plain);

  int Refused = 0;
  bool Completed = false;
  for (long n = 1; !Completed && n < 10000; ++n) {
    const long Before = fault::LiveAllocations();
    {
      TVeskCipher v;
      fault::FailAllocation(n);
      try {
        v.SetStringKey(Key);
        fault::FailAllocation(0);
        // No allocation failed: the key must be the whole key.
        EXPECT_EQ(v.Encipher(Plain), Expected);
        Completed = true;
      } catch (const Exception& e) {
        fault::FailAllocation(0);
        EXPECT_EQ(e.Message(), "Could not build SubKeys.");
        ++Refused;
      } catch (const std::bad_alloc&) {
        // A failure before the guarded computation (copying, splitting, creating the sides)
        // or in creating the cipher itself.
        fault::FailAllocation(0);
      }
    }
    EXPECT_EQ(fault::LiveAllocations(), Before) << "leak when allocation " << n << " failed";
  }
  fault::FailAllocation(0);
  EXPECT_TRUE(Completed);
  EXPECT_GT(Refused, 0) << "no allocation inside the guarded computation was reached";
}

TEST(KeyScheduleAllocationFailure, ComputeSubKeysOfReportsFalse) {
  TSBoxes Boxes;
  TKeySchedule Schedule(&Boxes);
  bool SawFalse = false;
  for (long n = 1; n < 200 && !SawFalse; ++n) {
    fault::FailAllocation(n);
    try {
      SawFalse = !Schedule.ComputeSubKeysOf("another long key for the schedule");
    } catch (const std::bad_alloc&) {
    }
    fault::FailAllocation(0);
  }
  EXPECT_TRUE(SawFalse);
}

}  // namespace
}  // namespace norvane
