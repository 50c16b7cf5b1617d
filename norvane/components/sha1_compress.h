// The SHA-1 compression function of FIPS 180-1 as a plain portable routine.
#pragma once

#include <cstdint>

namespace norvane::detail {

// Compresses one 64-byte block (sixteen big-endian words) into the chaining value H0..H4.
// The 80-word schedule lives in this call's frame and is wiped before it returns.
void Sha1Compress(uint32_t ChainWords[5], const uint8_t Block[64]);

}  // namespace norvane::detail
