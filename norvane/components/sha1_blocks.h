// Multi-block SHA-1 compression (FIPS 180-1) for the hot paths: a portable routine with a
// rolling 16-word schedule, and on x86 one on the CPU's SHA extensions, chosen at run time.
// The one-block routine of sha1_compress.h stays as the straightforward reference.
#pragma once

#include <cstddef>
#include <cstdint>

#include "norvane/export.h"

namespace norvane::detail {

// Compresses Blocks consecutive 64-byte blocks at Data into ChainWords (H0..H4): the
// SHA-NI routine when the CPU has it and the portable path is not forced, otherwise the
// portable one. Whatever schedule the routine keeps in memory is wiped before it returns.
void Sha1CompressBlocks(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks);

// The portable routine: unrolled steps over a 16-word schedule ring, one wipe per call.
void Sha1CompressBlocksPortable(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks);

// The end of a message: Buffer holds its last Fill bytes (0 to 63) followed by zeros; pads
// them with 0x80, zeros and the 64-bit bit count Bits (big-endian) as FIPS 180-1 says and
// compresses the one or two blocks that this makes. Buffer's bytes are undefined
// afterwards (the caller wipes them).
void Sha1CompressLast(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits);
void Sha1CompressLastPortable(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill,
                              uint64_t Bits);

// True when the SHA-NI routine is compiled in and the CPU offers SHA, SSSE3 and SSE4.1.
bool Sha1CpuHasShaNi();

// The SHA-NI routine (sha1_blocks_x86.cpp); compiled only for x86 with GCC or clang.
void Sha1CompressBlocksShaNi(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks);
// The same end of a message in registers; Buffer is only read.
void Sha1CompressLastShaNi(uint32_t ChainWords[5], const uint8_t Buffer[64], uint32_t Fill,
                           uint64_t Bits);

}  // namespace norvane::detail

namespace norvane::internal {

// Forces the portable SHA-1 compression (true) or lets the CPU check choose (false, the
// default), for the whole process. For tests and benchmarks, so that both paths can be
// exercised on a machine that has the SHA extensions.
NORVANE_API void SetSha1PortableOnly(bool PortableOnly);
NORVANE_API bool Sha1PortableOnly();
// True when SHA-1 compressions currently run on the CPU's SHA extensions.
NORVANE_API bool Sha1UsesShaNi();

// Entry points for the tests and benchmarks: the dispatched multi-block compression (as the
// component uses it) and the one-block reference routine.
NORVANE_API void Sha1CompressBlocks(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks);
NORVANE_API void Sha1CompressLast(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill,
                                  uint64_t Bits);
NORVANE_API void Sha1CompressReference(uint32_t ChainWords[5], const uint8_t Block[64]);

}  // namespace norvane::internal
