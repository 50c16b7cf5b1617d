// A replacement of the global operator new and delete for tests that secrets are wiped:
// while a watch is armed, every block that is freed is searched for the watched byte
// patterns before it is released, and the blocks that still hold one are counted.
//
// The replacement functions are definitions, not inline ones (the language forbids inline
// replacements): include this header in exactly one source file of a test program, and give
// such a test a program of its own. A Windows DLL keeps its own operator new, so these tests
// only have meaning where the library is an ELF shared object.
//
//   norvane::freed::Watch({Key});                // arm, with up to kMaxPatterns patterns
//   Operation();
//   norvane::freed::StopWatching();
//   EXPECT_EQ(norvane::freed::BlocksHolding(0), 0);
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string_view>

namespace norvane::freed {

constexpr size_t kMaxPatterns = 8;
constexpr size_t kMaxPatternBytes = 256;

namespace detail {

// The patterns are copied into static storage, so that watching allocates nothing.
struct TPattern {
  unsigned char Bytes[kMaxPatternBytes];
  size_t Size;
  std::atomic<long> Hits;
};
inline TPattern gPatterns[kMaxPatterns];
inline std::atomic<size_t> gPatternCount{0};
inline std::atomic<bool> gArmed{false};

// Every block starts with a header that records the size asked for; the caller's bytes
// follow at an offset that keeps the alignment asked for.
inline size_t HeaderBytes(size_t Align) {
  return std::max(Align, alignof(std::max_align_t));
}

inline void* Allocate(size_t Size, size_t Align) {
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
  if (gArmed.load()) Scan(User, Size);
  std::free(User - HeaderBytes(Align));
}

}  // namespace detail

// Arms the watch with Patterns (at most kMaxPatterns, each of at most kMaxPatternBytes
// bytes) and sets their counts to 0.
inline void Watch(std::initializer_list<std::string_view> Patterns) {
  detail::gArmed = false;
  size_t n = 0;
  for (std::string_view Pattern : Patterns) {
    if (n == kMaxPatterns) std::abort();
    if (Pattern.size() > kMaxPatternBytes) std::abort();
    std::memcpy(detail::gPatterns[n].Bytes, Pattern.data(), Pattern.size());
    detail::gPatterns[n].Size = Pattern.size();
    detail::gPatterns[n].Hits = 0;
    ++n;
  }
  detail::gPatternCount = n;
  detail::gArmed = true;
}

inline void StopWatching() {
  detail::gArmed = false;
}

// The freed blocks that held pattern Index (in the order given to Watch) while armed.
inline long BlocksHolding(size_t Index) {
  return Index < detail::gPatternCount.load() ? detail::gPatterns[Index].Hits.load() : 0;
}

}  // namespace norvane::freed

void* operator new(std::size_t Size) {
  if (void* p = norvane::freed::detail::Allocate(Size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size) {
  if (void* p = norvane::freed::detail::Allocate(Size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t Size, std::align_val_t Align) {
  if (void* p = norvane::freed::detail::Allocate(Size, static_cast<std::size_t>(Align))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size, std::align_val_t Align) {
  if (void* p = norvane::freed::detail::Allocate(Size, static_cast<std::size_t>(Align))) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  return norvane::freed::detail::Allocate(Size, 0);
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  return norvane::freed::detail::Allocate(Size, 0);
}
void* operator new(std::size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return norvane::freed::detail::Allocate(Size, static_cast<std::size_t>(Align));
}
void* operator new[](std::size_t Size, std::align_val_t Align, const std::nothrow_t&) noexcept {
  return norvane::freed::detail::Allocate(Size, static_cast<std::size_t>(Align));
}

void operator delete(void* p) noexcept {
  norvane::freed::detail::Release(p, 0);
}
void operator delete[](void* p) noexcept {
  norvane::freed::detail::Release(p, 0);
}
void operator delete(void* p, std::size_t) noexcept {
  norvane::freed::detail::Release(p, 0);
}
void operator delete[](void* p, std::size_t) noexcept {
  norvane::freed::detail::Release(p, 0);
}
void operator delete(void* p, std::align_val_t Align) noexcept {
  norvane::freed::detail::Release(p, static_cast<std::size_t>(Align));
}
void operator delete[](void* p, std::align_val_t Align) noexcept {
  norvane::freed::detail::Release(p, static_cast<std::size_t>(Align));
}
void operator delete(void* p, std::size_t, std::align_val_t Align) noexcept {
  norvane::freed::detail::Release(p, static_cast<std::size_t>(Align));
}
void operator delete[](void* p, std::size_t, std::align_val_t Align) noexcept {
  norvane::freed::detail::Release(p, static_cast<std::size_t>(Align));
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  norvane::freed::detail::Release(p, 0);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  norvane::freed::detail::Release(p, 0);
}
void operator delete(void* p, std::align_val_t Align, const std::nothrow_t&) noexcept {
  norvane::freed::detail::Release(p, static_cast<std::size_t>(Align));
}
void operator delete[](void* p, std::align_val_t Align, const std::nothrow_t&) noexcept {
  norvane::freed::detail::Release(p, static_cast<std::size_t>(Align));
}
