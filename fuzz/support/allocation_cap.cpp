// Replaces the global allocation functions of a fuzz target so that, while a TAllocationCap
// is alive (in the target's body, not in libFuzzer's own work), any single request above
// kAllocationCap fails with std::bad_alloc, as it would on a machine without that much
// memory. Inputs are a few KiB, so only a size taken from the input (the size item of a
// printable line, a length in a component stream) asks for more; the cap keeps such inputs
// fast, and it exercises the library's handling of a failed allocation. Memory still comes
// from malloc, so AddressSanitizer watches every block.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "fuzz/support/fuzz_support.h"

namespace {

constexpr std::size_t kAllocationCap = std::size_t{1} << 20;

// libFuzzer's monitor thread allocates too, hence atomic.
std::atomic<bool> gCapped{false};

bool OverCap(std::size_t Size) {
  return Size > kAllocationCap && gCapped.load(std::memory_order_relaxed);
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
  gCapped.store(true, std::memory_order_relaxed);
}

norvane::fuzz::TAllocationCap::~TAllocationCap() {
  gCapped.store(false, std::memory_order_relaxed);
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
