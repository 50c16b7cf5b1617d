// The SHA-1 compression function of FIPS 180-1 over many blocks: a portable routine with a
// rolling 16-word schedule, and on x86 one on the CPU's SHA extensions, chosen at run time
// from CpuFeatures(). Internal to the library and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

// The SHA-NI routines are compiled for x86 with GCC or clang (their target attribute).
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define NORVANE_SHA1_SHANI 1
#else
#define NORVANE_SHA1_SHANI 0
#endif

namespace norvane::detail {

// Compresses Blocks consecutive 64-byte blocks at Data into ChainWords (H0..H4): the
// SHA-NI routine when Sha1UsesShaNi(), otherwise the portable one. Whatever schedule the
// routine keeps in memory is wiped before it returns.
void Sha1CompressBlocks(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks);

// The end of a message: Buffer holds its last Fill bytes (0 to 63) followed by zeros; pads
// them with 0x80, zeros and the 64-bit bit count Bits (big-endian) as FIPS 180-1 says and
// compresses the one or two blocks that this makes. Buffer's bytes are undefined
// afterwards (the caller wipes them).
void Sha1CompressLast(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits);

// Sha1CompressLast, then the digest: the five chaining words, H0 first, each big-endian,
// to Digest. ChainWords and Buffer are undefined afterwards (the caller wipes them); the
// SHA-NI routine writes the digest straight from its registers and leaves both as they were.
void Sha1Finish(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                uint8_t Digest[20]);

// True when the functions above take the SHA-NI routines: the routines are compiled in
// and CpuFeatures() offers SHA, SSSE3 and SSE4.1. On every processor that has these the
// SHA-NI routine is the faster one (docs/performance.md), so no other check is made.
bool Sha1UsesShaNi();

// The portable routine: unrolled steps over a 16-word schedule ring, one wipe per call.
void Sha1CompressBlocksPortable(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks);
void Sha1CompressLastPortable(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill,
                              uint64_t Bits);
void Sha1FinishPortable(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                        uint8_t Digest[20]);

// The SHA-NI routines (sha1_blocks_x86.cpp) where NORVANE_SHA1_SHANI; elsewhere the
// portable ones stand in and are never chosen.
void Sha1CompressBlocksShaNi(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks);
// The same end of a message in registers; Buffer is only read.
void Sha1CompressLastShaNi(uint32_t ChainWords[5], const uint8_t Buffer[64], uint32_t Fill,
                           uint64_t Bits);
// The same, writing the digest from the registers; ChainWords and Buffer are only read.
void Sha1FinishShaNi(const uint32_t ChainWords[5], const uint8_t Buffer[64], uint32_t Fill,
                     uint64_t Bits, uint8_t Digest[20]);

}  // namespace norvane::detail
