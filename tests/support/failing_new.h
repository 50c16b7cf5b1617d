// A replacement of the global operator new for allocation-failure tests: once armed, it
// throws std::bad_alloc (or, for the nothrow forms, returns null) at the n-th allocation,
// and it counts the allocations that are alive, so a test can see that nothing leaked.
//
// The replacement functions are definitions, not inline ones (the language forbids inline
// replacements): include this header in exactly one source file of a test program, and give
// such a test a program of its own. A Windows DLL keeps its own operator new, so these tests
// only have meaning where the library is an ELF shared object.
//
//   for (long n = 1;; ++n) {
//     const long Before = norvane::fault::LiveAllocations();
//     norvane::fault::FailAllocation(n);
//     try { ... } catch (const std::bad_alloc&) { ... }
//     const bool Hit = norvane::fault::AllocationFailed();
//     norvane::fault::FailAllocation(0);
//     EXPECT_EQ(norvane::fault::LiveAllocations(), Before);
//     if (!Hit) break;                              // n passed the last allocation
//   }
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace norvane::fault {

enum class TAllocFailure { kOnce, kFromThenOn };

namespace detail {
inline std::atomic<long> gCountdown{0};  // allocations left before the failure; 0: disarmed
inline std::atomic<bool> gSticky{false};
inline std::atomic<bool> gFailed{false};
inline std::atomic<long> gLive{0};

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

inline void* Allocate(std::size_t Size, std::size_t Align) {
  if (ShouldFail()) return nullptr;
  if (Size == 0) Size = 1;
  void* p = nullptr;
  if (Align <= alignof(std::max_align_t)) {
    p = std::malloc(Size);
  } else {
    Size = (Size + Align - 1) / Align * Align;
    p = std::aligned_alloc(Align, Size);
  }
  if (p) ++gLive;
  return p;
}

// Kept out of line: inlined into a delete expression, the compiler would take the free for a
// mismatch with the new expression's allocation.
[[gnu::noinline]] inline void Release(void* p) {
  if (!p) return;
  --gLive;
  std::free(p);
}
}  // namespace detail

// Arms the hook: the N-th allocation from now on (1 for the next) fails, once or, with
// kFromThenOn, with every allocation after it too. An N of 0 or less disarms it.
inline void FailAllocation(long N, TAllocFailure How = TAllocFailure::kOnce) {
  detail::gCountdown = 0;
  detail::gFailed = false;
  detail::gSticky = How == TAllocFailure::kFromThenOn;
  detail::gCountdown = N > 0 ? N : 0;
}

// Whether the armed failure happened since the last FailAllocation.
inline bool AllocationFailed() {
  return detail::gFailed.load();
}

// Allocations made through operator new and not yet deleted.
inline long LiveAllocations() {
  return detail::gLive.load();
}

}  // namespace norvane::fault

void* operator new(std::size_t Size) {
  if (void* p = norvane::fault::detail::Allocate(Size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size) {
  if (void* p = norvane::fault::detail::Allocate(Size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t Size, std::align_val_t Align) {
  if (void* p = norvane::fault::detail::Allocate(Size, static_cast<std::size_t>(Align))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size, std::align_val_t Align) {
  if (void* p = norvane::fault::detail::Allocate(Size, static_cast<std::size_t>(Align))) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  return norvane::fault::detail::Allocate(Size, 0);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  return norvane::fault::detail::Allocate(Size, 0);
}
void* operator new(std::size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return norvane::fault::detail::Allocate(Size, static_cast<std::size_t>(Align));
}
void* operator new[](std::size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return norvane::fault::detail::Allocate(Size, static_cast<std::size_t>(Align));
}

void operator delete(void* p) noexcept {
  norvane::fault::detail::Release(p);
}
void operator delete[](void* p) noexcept {
  norvane::fault::detail::Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  norvane::fault::detail::Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  norvane::fault::detail::Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  norvane::fault::detail::Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  norvane::fault::detail::Release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  norvane::fault::detail::Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  norvane::fault::detail::Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  norvane::fault::detail::Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  norvane::fault::detail::Release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  norvane::fault::detail::Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  norvane::fault::detail::Release(p);
}
