// SHA-1 compression on the ARMv8 cryptographic extension (SHA1C, SHA1P, SHA1M, SHA1H,
// SHA1SU0, SHA1SU1). The build compiles this file alone for that extension
// (norvane/components/sources.cmake); it runs only where Sha1Kernels() took it, which needs
// the system to report the SHA-1 instructions. It includes no header with inline functions
// of the library's, so nothing built for those instructions here can stand in for the
// baseline build elsewhere.
#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "norvane/components/sha1_blocks.h"

namespace norvane::detail {

// The helpers must be inlined: a call would pass the state through memory.
#define NORVANE_SHA_INLINE inline __attribute__((always_inline))

namespace {

constexpr uint32_t kRoundConstants[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

// Four big-endian message words, W_i in lane 0.
NORVANE_SHA_INLINE uint32x4_t LoadWords(const uint8_t* p) {
  return vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(p)));
}

// Steps 4G to 4G + 3. M[G % 4] holds the schedule group W_G; once used, it is replaced by
// W_{G+4}, which SHA1SU0 and SHA1SU1 derive from W_G to W_{G+3}. Abcd holds A in lane 0 and
// D in lane 3. E of the next group is A of this one turned by 30 bits (SHA1H), taken before
// the rounds change A.
template <int G>
NORVANE_SHA_INLINE void Group(uint32x4_t& Abcd, uint32_t& E, uint32x4_t (&M)[4]) {
  const uint32x4_t Wk = vaddq_u32(M[G % 4], vdupq_n_u32(kRoundConstants[G / 5]));
  const uint32_t NextE = vsha1h_u32(vgetq_lane_u32(Abcd, 0));
  if constexpr (G < 5) {
    Abcd = vsha1cq_u32(Abcd, E, Wk);
  } else if constexpr (G >= 10 && G < 15) {
    Abcd = vsha1mq_u32(Abcd, E, Wk);
  } else {
    Abcd = vsha1pq_u32(Abcd, E, Wk);
  }
  E = NextE;
  if constexpr (G < 16) {
    M[G % 4] =
        vsha1su1q_u32(vsha1su0q_u32(M[G % 4], M[(G + 1) % 4], M[(G + 2) % 4]), M[(G + 3) % 4]);
  }
}

template <int... G>
NORVANE_SHA_INLINE void Groups(uint32x4_t& Abcd, uint32_t& E, uint32x4_t (&M)[4],
                               std::integer_sequence<int, G...>) {
  (Group<G>(Abcd, E, M), ...);
}

// The 80 steps on the block at Data.
NORVANE_SHA_INLINE void CompressBlock(uint32x4_t& Abcd, uint32_t& E, const uint8_t* Data) {
  const uint32x4_t AbcdSaved = Abcd;
  const uint32_t ESaved = E;
  uint32x4_t M[4] = {LoadWords(Data), LoadWords(Data + 16), LoadWords(Data + 32),
                     LoadWords(Data + 48)};
  Groups(Abcd, E, M, std::make_integer_sequence<int, 20>{});
  Abcd = vaddq_u32(Abcd, AbcdSaved);
  E += ESaved;
}

// The end of a message: the padding byte, the zeros and the big-endian bit count written
// into Buffer (its bytes are the caller's to wipe), then the one or two blocks.
NORVANE_SHA_INLINE void CompressLast(uint32x4_t& Abcd, uint32_t& E, uint8_t Buffer[64],
                                     uint32_t Fill, uint64_t Bits) {
  Buffer[Fill] = 0x80;
  if (Fill >= 56) {
    // No room for the count: this block ends with zeros, the next holds the count.
    CompressBlock(Abcd, E, Buffer);
    std::memset(Buffer, 0, 64);
  }
  for (int i = 0; i < 8; ++i) Buffer[56 + i] = static_cast<uint8_t>(Bits >> (56 - 8 * i));
  CompressBlock(Abcd, E, Buffer);
}

}  // namespace

void Sha1CompressBlocksArmv8(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks) {
  uint32x4_t Abcd = vld1q_u32(ChainWords);
  uint32_t E = ChainWords[4];
  for (; Blocks > 0; --Blocks, Data += 64) CompressBlock(Abcd, E, Data);
  vst1q_u32(ChainWords, Abcd);
  ChainWords[4] = E;
}

void Sha1CompressLastArmv8(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill,
                           uint64_t Bits) {
  uint32x4_t Abcd = vld1q_u32(ChainWords);
  uint32_t E = ChainWords[4];
  CompressLast(Abcd, E, Buffer, Fill, Bits);
  vst1q_u32(ChainWords, Abcd);
  ChainWords[4] = E;
}

void Sha1FinishArmv8(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                     uint8_t Digest[20]) {
  uint32x4_t Abcd = vld1q_u32(ChainWords);
  uint32_t E = ChainWords[4];
  CompressLast(Abcd, E, Buffer, Fill, Bits);
  // Each lane's bytes reversed: A to D, each big-endian.
  vst1q_u8(Digest, vrev32q_u8(vreinterpretq_u8_u32(Abcd)));
  for (int i = 0; i < 4; ++i) Digest[16 + i] = static_cast<uint8_t>(E >> (24 - 8 * i));
}

#undef NORVANE_SHA_INLINE

}  // namespace norvane::detail
