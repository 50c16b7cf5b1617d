#include "secret.h"

#include "norvane/host/secure_wipe.h"

namespace norvane::tool {

void WipeBytes(void* Data, size_t Count) {
  norvane::detail::SecureWipe(Data, Count, 0);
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
