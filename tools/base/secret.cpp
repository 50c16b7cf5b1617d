#include "base/secret.h"

#include <cstring>

namespace norvane::tool {

// memset, then a barrier that tells the compiler the memory may be read: the stores cannot be
// dropped, and a buffer of a MiB costs what a memset costs. Compilers without GNU asm take
// the slow way, a store at a time through a volatile pointer.
void WipeBytes(void* Data, size_t Count) {
  if (Count == 0) return;
#if defined(__GNUC__) || defined(__clang__)
  std::memset(Data, 0, Count);
  __asm__ __volatile__("" : : "r"(Data) : "memory");
#else
  volatile unsigned char* Byte = static_cast<volatile unsigned char*>(Data);
  for (size_t I = 0; I < Count; ++I) Byte[I] = 0;
#endif
}

Secret& Secret::operator=(Secret&& Other) noexcept {
  if (this != &Other) {
    Wipe();
    FValue = std::move(Other.FValue);
    Other.Wipe();
  }
  return *this;
}

void Secret::Wipe() {
  // The whole capacity, so that a value shortened in place leaves nothing behind.
  WipeBytes(FValue.data(), FValue.capacity());
  FValue.clear();
}

}  // namespace norvane::tool
