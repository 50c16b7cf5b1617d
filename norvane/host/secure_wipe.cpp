/*
 * Supplies an out-of-line wipe for compilers other than GCC and Clang, which use the header's
 * inline one.
 */
#include "norvane/host/secure_wipe.h"

namespace norvane::detail {

#if !defined(__GNUC__) && !defined(__clang__)

void SecureWipe(void* Data, size_t Count, uint8_t Fill) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(Data);
  for (size_t i = 0; i < Count; ++i) p[i] = Fill;
}

#endif

}  // namespace norvane::detail
