#include "terminal/secret.h"

namespace norvane::tool {

// Byte by byte through a volatile pointer: the compiler must perform every store, and the
// tool depends on no internal unit of the library for it. Secrets are short, so the loop
// costs nothing that matters.
void WipeBytes(void* Data, size_t Count) {
  volatile unsigned char* Byte = static_cast<volatile unsigned char*>(Data);
  for (size_t I = 0; I < Count; ++I) Byte[I] = 0;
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
