// The SHA-1 compression function of FIPS 180-1 over many blocks: one table of functions per
// implementation (the portable one with a rolling 16-word schedule; on x86 one on the
// processor's SHA extensions, two with the schedule in SSSE3 or AVX2 registers, on 64-bit
// ARM one on the ARMv8 cryptographic extension), and
// Sha1Kernels(), the table this process takes. Internal to the library and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::detail {

struct TSha1Kernels {
  // Compresses Blocks consecutive 64-byte blocks at Data into ChainWords (H0..H4). Whatever
  // schedule the routine keeps in memory is wiped before it returns.
  void (*CompressBlocks)(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks);
  // The end of a message: Buffer holds its last Fill bytes (0 to 63) followed by zeros;
  // pads them with 0x80, zeros and the 64-bit bit count Bits (big-endian) as FIPS 180-1
  // says and compresses the one or two blocks that this makes. Buffer's bytes are undefined
  // afterwards (the caller wipes them).
  void (*CompressLast)(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits);
  // CompressLast, then the digest: the five chaining words, H0 first, each big-endian, to
  // Digest. ChainWords and Buffer are undefined afterwards (the caller wipes them).
  void (*Finish)(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                 uint8_t Digest[20]);
};

// The table this process takes (kernel_choice.h), by the processor's features: "portable" by
// default; "ssse3" (SSSE3) or "sha-ni" (SHA, SSSE3 and SSE4.1) where the processor has what
// they need, "avx2" (AVX2 and SSSE3) only by name; "armv8-sha1" where a 64-bit ARM system
// reports the SHA-1 instructions.
const TSha1Kernels& Sha1Kernels();

inline void Sha1CompressBlocks(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks) {
  Sha1Kernels().CompressBlocks(ChainWords, Data, Blocks);
}

inline void Sha1Finish(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                       uint8_t Digest[20]) {
  Sha1Kernels().Finish(ChainWords, Buffer, Fill, Bits, Digest);
}

// The portable routines: unrolled steps over a 16-word schedule ring, one wipe per call.
void Sha1CompressBlocksPortable(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks);
void Sha1CompressLastPortable(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill,
                              uint64_t Bits);
void Sha1FinishPortable(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                        uint8_t Digest[20]);

// The SHA-NI routines (sha1_blocks_shani.cpp, built where NORVANE_SHA1_SHANI is defined).
// They keep the whole state in registers: ChainWords is left as it was by the end of a
// message, and Buffer is only read.
void Sha1CompressBlocksShaNi(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks);
void Sha1CompressLastShaNi(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill,
                           uint64_t Bits);
void Sha1FinishShaNi(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                     uint8_t Digest[20]);

// The vector-schedule routines (sha1_blocks_ssse3.cpp and sha1_blocks_avx2.cpp, built where
// NORVANE_SHA1_SSSE3 and NORVANE_SHA1_AVX2 are defined): compress Blocks blocks, computing
// the message schedule in vector registers into Schedule (Sha1ScheduleWords words at
// least), and return the number of its words they wrote, which the caller wipes.
inline constexpr size_t Sha1ScheduleWords = 160;
size_t Sha1ScheduleBlocksSsse3(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks,
                               uint32_t* Schedule);
size_t Sha1ScheduleBlocksAvx2(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks,
                              uint32_t* Schedule);
// The end of a message on the SSSE3 schedule, as CompressLast (for both routines above): the
// padding is built in registers, so Buffer is only read. Returns the words of Schedule it
// wrote.
size_t Sha1ScheduleLastSsse3(uint32_t ChainWords[5], const uint8_t Buffer[64], uint32_t Fill,
                             uint64_t Bits, uint32_t* Schedule);

// The ARMv8 routines (sha1_blocks_armv8.cpp, built where NORVANE_SHA1_ARMV8 is defined). They
// keep the state in registers; CompressLast and Finish write the padding into Buffer.
void Sha1CompressBlocksArmv8(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks);
void Sha1CompressLastArmv8(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill,
                           uint64_t Bits);
void Sha1FinishArmv8(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                     uint8_t Digest[20]);

}  // namespace norvane::detail
