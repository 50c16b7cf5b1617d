// SecureWipe: overwrite secret state with a fill byte in a way the compiler cannot drop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::detail {

// Writes Count copies of Fill over Data. The writes go through a volatile pointer in a
// function of its own and are followed by a compiler barrier, so that they are kept even
// when the memory is never read again (a plain memset before free may be removed).
void SecureWipe(void* Data, size_t Count, uint8_t Fill);

}  // namespace norvane::detail
