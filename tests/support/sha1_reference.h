// The SHA-1 compression function of FIPS 180-1 written out plainly (the full 80-word
// schedule, the four rounds as loops): the tests' oracle for the library's compressions.
#pragma once

#include <cstdint>

namespace norvane::test {

// Compresses one 64-byte block (sixteen big-endian words) into the chaining value H0..H4.
void Sha1CompressReference(uint32_t ChainWords[5], const uint8_t Block[64]);

}  // namespace norvane::test
