// Allocation failure inside the key schedule: SetStringKey must refuse a half-computed key
// instead of leaving it in force.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "norvane/core/vesk_cipher.h"
#include "norvane/host/exception.h"

namespace {

// When armed, the n-th allocation from now on fails (one allocation only).
long gFailAt = -1;

void* Allocate(std::size_t Size) {
  if (gFailAt >= 0 && gFailAt-- == 0) throw std::bad_alloc();
  if (void* p = std::malloc(Size == 0 ? 1 : Size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t Size) {
  return Allocate(Size);
}
void* operator new[](std::size_t Size) {
  return Allocate(Size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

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
  for (long n = 0; !Completed && n < 10000; ++n) {
    TVeskCipher v;
    gFailAt = n;
    try {
      v.SetStringKey(Key);
      gFailAt = -1;
      // No allocation failed: the key must be the whole key.
      EXPECT_EQ(v.Encipher(Plain), Expected);
      Completed = true;
    } catch (const Exception& e) {
      gFailAt = -1;
      EXPECT_EQ(e.Message(), "Could not build SubKeys.");
      ++Refused;
    } catch (const std::bad_alloc&) {
      // A failure before the guarded computation (copying, splitting, creating the sides).
      gFailAt = -1;
    }
  }
  gFailAt = -1;
  EXPECT_TRUE(Completed);
  EXPECT_GT(Refused, 0) << "no allocation inside the guarded computation was reached";
}

TEST(KeyScheduleAllocationFailure, ComputeSubKeysOfReportsFalse) {
  TSBoxes Boxes;
  TKeySchedule Schedule(&Boxes);
  bool SawFalse = false;
  for (long n = 0; n < 200 && !SawFalse; ++n) {
    gFailAt = n;
    try {
      SawFalse = !Schedule.ComputeSubKeysOf("another long key for the schedule");
    } catch (const std::bad_alloc&) {
    }
    gFailAt = -1;
  }
  EXPECT_TRUE(SawFalse);
}

}  // namespace
}  // namespace norvane
