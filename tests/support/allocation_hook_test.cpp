// The tests' allocation hook: the n-th allocation fails, once or from then on, and the count
// of live allocations shows what was freed.
#include "tests/support/allocation_hook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace norvane::test {
namespace {

struct alignas(64) Wide {
  unsigned char Bytes[64];
};

// The compiler may drop a new expression whose result is never looked at (and its delete);
// storing the pointer here keeps each allocation real.
void* volatile gSink = nullptr;
template <class T>
T* Kept(T* p) {
  gSink = p;
  return p;
}

// While the hook is armed, the tests themselves allocate nothing but what they count: the
// results are kept in arrays made beforehand and checked once the hook is disarmed.
TEST(FailingNew, TheNthAllocationFailsOnce) {
  for (long n = 1; n <= 4; ++n) {
    int* Got[6] = {};
    bool Threw[6] = {};
    FailAllocation(n);
    for (int i = 0; i < 6; ++i) {
      try {
        Got[i] = Kept(new int(i));
      } catch (const std::bad_alloc&) {
        Threw[i] = true;
      }
    }
    const bool Hit = AllocationFailed();
    FailAllocation(0);
    EXPECT_TRUE(Hit);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(Threw[i], i + 1 == n) << "n " << n << ", allocation " << i + 1;
      delete Got[i];
    }
  }
}

TEST(FailingNew, FromThenOnEveryFormFails) {
  bool Threw[3] = {};
  void* Nothrow[2] = {&Threw, &Threw};
  FailAllocation(1, TAllocFailure::kFromThenOn);
  try {
    delete Kept(new int(0));
  } catch (const std::bad_alloc&) {
    Threw[0] = true;
  }
  try {
    delete[] Kept(new int[4]);
  } catch (const std::bad_alloc&) {
    Threw[1] = true;
  }
  try {
    delete Kept(new Wide);
  } catch (const std::bad_alloc&) {
    Threw[2] = true;
  }
  Nothrow[0] = Kept(new (std::nothrow) int(0));
  Nothrow[1] = Kept(new (std::nothrow) Wide[2]);
  FailAllocation(0);
  EXPECT_TRUE(Threw[0]);
  EXPECT_TRUE(Threw[1]);
  EXPECT_TRUE(Threw[2]);
  EXPECT_EQ(Nothrow[0], nullptr);
  EXPECT_EQ(Nothrow[1], nullptr);
  EXPECT_FALSE(AllocationFailed());
  EXPECT_NO_THROW(delete Kept(new int(0)));
}

TEST(FailingNew, LiveAllocationsCountWhatIsNotFreed) {
  const long Before = LiveAllocations();
  auto* a = Kept(new int(1));
  auto* b = Kept(new Wide[3]);
  auto* c = Kept(new (std::nothrow) int[2]);
  EXPECT_EQ(LiveAllocations(), Before + 3);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % alignof(Wide), 0u);
  delete a;
  delete[] b;
  delete[] c;
  EXPECT_EQ(LiveAllocations(), Before);
}

}  // namespace
}  // namespace norvane::test
