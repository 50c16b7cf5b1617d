// Replaces the global allocation functions of a fuzz target so that, while a TAllocationCap
// is alive (in the target's body, not in libFuzzer's own work), any single request above
// kAllocationCap fails with std::bad_alloc, as it would on a machine without that much
// memory. Inputs are at most a few KiB, so only a size taken from the input (the size item
// of a printable line, a count or length in a component record) can ask for more: a small
// input that makes the library allocate that much is a fault of its own, so the cap's
// destructor reports it as a crash once the library has had its chance to fail cleanly.
// Memory still comes from malloc, so AddressSanitizer watches every block.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "fuzz/support/fuzz_support.h"

namespace {

constexpr std::size_t kAllocationCap = std::size_t{1} << 20;

// libFuzzer's monitor thread allocates too, hence atomic.
std::atomic<bool> gCapped{false};
// The largest request refused while capped.
std::atomic<std::size_t> gRefused{0};

bool OverCap(std::size_t Size) {
  if (Size <= kAllocationCap || !gCapped.load(std::memory_order_relaxed)) return false;
  if (Size > gRefused.load(std::memory_order_relaxed)) {
    gRefused.store(Size, std::memory_order_relaxed);
  }
  return true;
}

void* Allocate(std::size_t Size) {
  if (OverCap(Size)) return nullptr;
  return std::malloc(Size == 0 ? 1 : Size);
}

void* AllocateAligned(std::size_t Size, std::align_val_t Align) {
  const auto Alignment = static_cast<std::size_t>(Align);
  if (OverCap(Size)) return nullptr;
  const std::size_t Rounded = (Size + Alignment - 1) / Alignment * Alignment;
  return std::aligned_alloc(Alignment, Rounded == 0 ? Alignment : Rounded);
}

void* AllocateOrThrow(std::size_t Size) {
  if (void* p = Allocate(Size)) return p;
  throw std::bad_alloc();
}

void* AllocateAlignedOrThrow(std::size_t Size, std::align_val_t Align) {
  if (void* p = AllocateAligned(Size, Align)) return p;
  throw std::bad_alloc();
}

}  // namespace

norvane::fuzz::TAllocationCap::TAllocationCap() {
  gRefused.store(0, std::memory_order_relaxed);
  gCapped.store(true, std::memory_order_relaxed);
}

norvane::fuzz::TAllocationCap::~TAllocationCap() {
  gCapped.store(false, std::memory_order_relaxed);
  if (const std::size_t Size = gRefused.load(std::memory_order_relaxed); Size != 0) {
    std::fprintf(stderr, "a small input made the library ask for %zu bytes at once\n", Size);
    Fail(__FILE__, __LINE__, "no allocation above the cap");
  }
}

void* operator new(std::size_t Size) {
  return AllocateOrThrow(Size);
}
void* operator new[](std::size_t Size) {
  return AllocateOrThrow(Size);
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  return Allocate(Size);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  return Allocate(Size);
}
void* operator new(std::size_t Size, std::align_val_t Align) {
  return AllocateAlignedOrThrow(Size, Align);
}
void* operator new[](std::size_t Size, std::align_val_t Align) {
  return AllocateAlignedOrThrow(Size, Align);
}
void* operator new(std::size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return AllocateAligned(Size, Align);
}
void* operator new[](std::size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return AllocateAligned(Size, Align);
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
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
