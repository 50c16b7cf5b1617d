#include "norvane/host/secure_wipe.h"

namespace norvane::detail {

void SecureWipe(void* Data, size_t Count, uint8_t Fill) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(Data);
  for (size_t i = 0; i < Count; ++i) p[i] = Fill;
#if defined(__GNUC__) || defined(__clang__)
  // Tell the optimiser that the memory is read afterwards.
  __asm__ __volatile__("" : : "r"(Data) : "memory");
#endif
}

}  // namespace norvane::detail
