// The tests' one replacement of the global operator new and delete. Every block carries a
// small header with the size asked for, so that the hook can:
// - fail the n-th allocation from now on, once or from then on (FailAllocation), and count
//   the blocks that are alive, so that a test sees that nothing leaked;
// - count allocations and record the largest single request;
// - search every block that is freed for watched byte patterns (Watch), for tests that
//   secrets are wiped before their memory is given back.
//
// The replacement functions are definitions, not inline ones (the language forbids inline
// replacements): include this header in exactly one source file of a test program, and give
// such a test a program of its own. A Windows DLL keeps its own operator new, so these tests
// only have meaning where the library is an ELF shared object.
//
//   for (long n = 1;; ++n) {
//     const long Before = norvane::test::LiveAllocations();
//     norvane::test::FailAllocation(n);
//     try { ... } catch (const std::bad_alloc&) { ... }
//     const bool Hit = norvane::test::AllocationFailed();
//     norvane::test::FailAllocation(0);
//     EXPECT_EQ(norvane::test::LiveAllocations(), Before);
//     if (!Hit) break;                              // n passed the last allocation
//   }
//
//   norvane::test::Watch({Key});                    // up to kMaxPatterns patterns
//   Operation();
//   norvane::test::StopWatching();
//   EXPECT_EQ(norvane::test::BlocksHolding(0), 0);
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>

namespace norvane::test {

enum class TAllocFailure { kOnce, kFromThenOn };

constexpr size_t kMaxPatterns = 8;
constexpr size_t kMaxPatternBytes = 256;

namespace allocation_detail {

inline std::atomic<long> gCountdown{0};  // allocations left before the failure; 0: disarmed
inline std::atomic<bool> gSticky{false};
inline std::atomic<bool> gFailed{false};
inline std::atomic<long> gLive{0};
inline std::atomic<long> gCount{0};
inline std::atomic<size_t> gLargest{0};

// The patterns are copied into static storage, so that watching allocates nothing.
struct TPattern {
  unsigned char Bytes[kMaxPatternBytes];
  size_t Size;
  std::atomic<long> Hits;
};
inline TPattern gPatterns[kMaxPatterns];
inline std::atomic<size_t> gPatternCount{0};
inline std::atomic<bool> gWatching{false};

inline bool ShouldFail() {
  if (gFailed.load() && gSticky.load()) return true;
  long n = gCountdown.load();
  while (n > 0 && !gCountdown.compare_exchange_weak(n, n - 1)) {
  }
  if (n == 1) {
    gFailed = true;
    return true;
  }
  return false;
}

// The header that records the size asked for; the caller's bytes follow at an offset that
// keeps the alignment asked for.
inline size_t HeaderBytes(size_t Align) {
  return std::max(Align, alignof(std::max_align_t));
}

inline void* Allocate(size_t Size, size_t Align) {
  if (ShouldFail()) return nullptr;
  ++gCount;
  size_t Largest = gLargest.load();
  while (Size > Largest && !gLargest.compare_exchange_weak(Largest, Size)) {
  }
  const size_t Header = HeaderBytes(Align);
  const size_t Total = (Header + Size + Header - 1) / Header * Header;
  void* Base =
      Align <= alignof(std::max_align_t) ? std::malloc(Total) : std::aligned_alloc(Header, Total);
  if (Base == nullptr) return nullptr;
  // Zeroed, so that the scan at release reads only bytes written during the block's life:
  // no pattern left by an earlier block in the same memory, and no unwritten padding.
  std::memset(Base, 0, Total);
  unsigned char* User = static_cast<unsigned char*>(Base) + Header;
  std::memcpy(User - sizeof(size_t), &Size, sizeof(size_t));
  ++gLive;
  return User;
}

inline void Scan(const unsigned char* p, size_t Size) {
  const size_t Count = gPatternCount.load();
  for (size_t i = 0; i < Count; ++i) {
    TPattern& Pattern = gPatterns[i];
    if (Pattern.Size == 0 || Pattern.Size > Size) continue;
    const unsigned char* End = p + Size;
    if (std::search(p, End, Pattern.Bytes, Pattern.Bytes + Pattern.Size) != End) ++Pattern.Hits;
  }
}

// Kept out of line: inlined into a delete expression, the compiler would take the free for a
// mismatch with the new expression's allocation.
[[gnu::noinline]] inline void Release(void* p, size_t Align) {
  if (p == nullptr) return;
  unsigned char* User = static_cast<unsigned char*>(p);
  size_t Size;
  std::memcpy(&Size, User - sizeof(size_t), sizeof(size_t));
  if (gWatching.load()) Scan(User, Size);
  --gLive;
  std::free(User - HeaderBytes(Align));
}

inline void* AllocateOrThrow(size_t Size, size_t Align) {
  if (void* p = Allocate(Size, Align)) return p;
  throw std::bad_alloc();
}

}  // namespace allocation_detail

// Arms the failure: the N-th allocation from now on (1 for the next) fails, once or, with
// kFromThenOn, with every allocation after it too. An N of 0 or less disarms it.
inline void FailAllocation(long N, TAllocFailure How = TAllocFailure::kOnce) {
  allocation_detail::gCountdown = 0;
  allocation_detail::gFailed = false;
  allocation_detail::gSticky = How == TAllocFailure::kFromThenOn;
  allocation_detail::gCountdown = N > 0 ? N : 0;
}

// Whether the armed failure happened since the last FailAllocation.
inline bool AllocationFailed() {
  return allocation_detail::gFailed.load();
}

// Allocations made through operator new and not yet deleted.
inline long LiveAllocations() {
  return allocation_detail::gLive.load();
}

// Allocations made through operator new since the program started.
inline long AllocationCount() {
  return allocation_detail::gCount.load();
}

// The largest single request since the last ResetLargestAllocation.
inline size_t LargestAllocation() {
  return allocation_detail::gLargest.load();
}
inline void ResetLargestAllocation() {
  allocation_detail::gLargest = 0;
}

// Arms the watch with Patterns (at most kMaxPatterns, each of at most kMaxPatternBytes
// bytes) and sets their counts to 0.
inline void Watch(std::initializer_list<std::string_view> Patterns) {
  using namespace allocation_detail;
  gWatching = false;
  size_t n = 0;
  for (std::string_view Pattern : Patterns) {
    if (n == kMaxPatterns) std::abort();
    if (Pattern.size() > kMaxPatternBytes) std::abort();
    std::memcpy(gPatterns[n].Bytes, Pattern.data(), Pattern.size());
    gPatterns[n].Size = Pattern.size();
    gPatterns[n].Hits = 0;
    ++n;
  }
  gPatternCount = n;
  gWatching = true;
}

inline void StopWatching() {
  allocation_detail::gWatching = false;
}

// The freed blocks that held pattern Index (in the order given to Watch) while armed.
inline long BlocksHolding(size_t Index) {
  using namespace allocation_detail;
  return Index < gPatternCount.load() ? gPatterns[Index].Hits.load() : 0;
}

}  // namespace norvane::test

void* operator new(std::size_t Size) {
  return norvane::test::allocation_detail::AllocateOrThrow(Size, 0);
}
void* operator new[](std::size_t Size) {
  return norvane::test::allocation_detail::AllocateOrThrow(Size, 0);
}
void* operator new(std::size_t Size, std::align_val_t Align) {
  return norvane::test::allocation_detail::AllocateOrThrow(Size, static_cast<std::size_t>(Align));
}
void* operator new[](std::size_t Size, std::align_val_t Align) {
  return norvane::test::allocation_detail::AllocateOrThrow(Size, static_cast<std::size_t>(Align));
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  return norvane::test::allocation_detail::Allocate(Size, 0);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  return norvane::test::allocation_detail::Allocate(Size, 0);
}
void* operator new(std::size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return norvane::test::allocation_detail::Allocate(Size, static_cast<std::size_t>(Align));
}
void* operator new[](std::size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return norvane::test::allocation_detail::Allocate(Size, static_cast<std::size_t>(Align));
}

void operator delete(void* p) noexcept {
  norvane::test::allocation_detail::Release(p, 0);
}
void operator delete[](void* p) noexcept {
  norvane::test::allocation_detail::Release(p, 0);
}
void operator delete(void* p, std::size_t) noexcept {
  norvane::test::allocation_detail::Release(p, 0);
}
void operator delete[](void* p, std::size_t) noexcept {
  norvane::test::allocation_detail::Release(p, 0);
}
void operator delete(void* p, std::align_val_t Align) noexcept {
  norvane::test::allocation_detail::Release(p, static_cast<std::size_t>(Align));
}
void operator delete[](void* p, std::align_val_t Align) noexcept {
  norvane::test::allocation_detail::Release(p, static_cast<std::size_t>(Align));
}
void operator delete(void* p, std::size_t, std::align_val_t Align) noexcept {
  norvane::test::allocation_detail::Release(p, static_cast<std::size_t>(Align));
}
void operator delete[](void* p, std::size_t, std::align_val_t Align) noexcept {
  norvane::test::allocation_detail::Release(p, static_cast<std::size_t>(Align));
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  norvane::test::allocation_detail::Release(p, 0);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  norvane::test::allocation_detail::Release(p, 0);
}
void operator delete(void* p, std::align_val_t Align, const std::nothrow_t&) noexcept {
  norvane::test::allocation_detail::Release(p, static_cast<std::size_t>(Align));
}
void operator delete[](void* p, std::align_val_t Align, const std::nothrow_t&) noexcept {
  norvane::test::allocation_detail::Release(p, static_cast<std::size_t>(Align));
}
