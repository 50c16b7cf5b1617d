// Allocation failure inside the key schedule: SetStringKey must refuse a half-computed key
// instead of leaving it in force, a half-computed key is never remembered, and nothing may
// leak, whichever allocation fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "norvane/core/vesk_cipher.h"
#include "norvane/host/exception.h"
#include "tests/core/core_test_support.h"
#include "tests/support/allocation_hook.h"

namespace norvane {
namespace {

using test::SubKeysOf;

TEST(KeyScheduleAllocationFailure, IsRefusedNeverSilentlyHalfApplied) {
  const std::string Key = "a key that is long enough to allocate";
  TVeskCipher Good;
  Good.SetStringKey(Key);
  const TDataBlock Plain{{1, 2, 3, 4}};
  const TDataBlock Expected = Good.Encipher(Plain);

  int Refused = 0;
  bool Completed = false;
  for (long n = 1; !Completed && n < 10000; ++n) {
    const long Before = test::LiveAllocations();
    {
      TVeskCipher v;
      test::FailAllocation(n);
      try {
        v.SetStringKey(Key);
        test::FailAllocation(0);
        // No allocation failed: the key must be the whole key.
        EXPECT_EQ(v.Encipher(Plain), Expected);
        Completed = true;
      } catch (const Exception& e) {
        test::FailAllocation(0);
        EXPECT_EQ(e.Message(), "Could not build SubKeys.");
        ++Refused;
      } catch (const std::bad_alloc&) {
        // A failure before the guarded computation (copying, splitting, creating the sides)
        // or in creating the cipher itself.
        test::FailAllocation(0);
      }
    }
    EXPECT_EQ(test::LiveAllocations(), Before) << "leak when allocation " << n << " failed";
  }
  test::FailAllocation(0);
  EXPECT_TRUE(Completed);
  EXPECT_GT(Refused, 0) << "no allocation inside the guarded computation was reached";
}

TEST(KeyScheduleAllocationFailure, ComputeSubKeysOfReportsFalse) {
  TSBoxes Boxes;
  TKeySchedule Schedule(&Boxes);
  bool SawFalse = false;
  for (long n = 1; n < 200 && !SawFalse; ++n) {
    test::FailAllocation(n);
    try {
      SawFalse = !Schedule.ComputeSubKeysOf("another long key for the schedule");
    } catch (const std::bad_alloc&) {
    }
    test::FailAllocation(0);
  }
  EXPECT_TRUE(SawFalse);
}

TEST(KeyScheduleAllocationFailure, AFailedComputationIsNotRemembered) {
  TSBoxes Boxes;
  const std::string A = "the key that fails part way", B = "another key";
  const std::vector<int32_t> OfA = [&] {
    TKeySchedule s(&Boxes);
    s.ComputeSubKeysOf(A);
    return SubKeysOf(s);
  }();
  bool SawFalse = false;
  for (long n = 0; n < 200 && !SawFalse; ++n) {
    TKeySchedule s(&Boxes);
    s.ComputeSubKeysOf(B);
    test::FailAllocation(n + 1);
    bool Result = true;
    try {
      Result = s.ComputeSubKeysOf(A);
    } catch (const std::bad_alloc&) {
    }
    test::FailAllocation(0);
    if (Result) continue;
    SawFalse = true;
    // The same key again is computed in full, not taken from a half-computed state.
    EXPECT_TRUE(s.ComputeSubKeysOf(A));
    EXPECT_EQ(SubKeysOf(s), OfA);
    EXPECT_TRUE(s.ComputeSubKeysOf(B));
    EXPECT_TRUE(s.ComputeSubKeysOf(A));
    EXPECT_EQ(SubKeysOf(s), OfA);
  }
  EXPECT_TRUE(SawFalse);
}

}  // namespace
}  // namespace norvane
