// SecureWipe: overwrite secret state with a fill byte in a way the compiler cannot drop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace norvane::detail {

#if defined(__GNUC__) || defined(__clang__)

// Writes Count copies of Fill over Data. The memset is followed by a compiler barrier that
// tells the optimiser the memory is read afterwards, so the writes are kept even when the
// memory is never read again (a plain memset before free may be removed). Inline, so that
// a wipe of a small fixed-size field costs a few stores: it sits on per-message paths.
inline void SecureWipe(void* Data, size_t Count, uint8_t Fill) {
  std::memset(Data, Fill, Count);
  __asm__ __volatile__("" : : "r"(Data) : "memory");
}

#else

// Writes Count copies of Fill over Data through a volatile pointer in a function of its own.
void SecureWipe(void* Data, size_t Count, uint8_t Fill);

#endif

}  // namespace norvane::detail
