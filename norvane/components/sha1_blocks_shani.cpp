// SHA-1 compression on the x86 SHA extensions (SHA1RNDS4, SHA1NEXTE, SHA1MSG1/2). The build
// compiles this file alone for SHA, SSSE3 and SSE4.1 (norvane/components/sources.cmake); it
// runs only where Sha1Kernels() took it. It includes no header with inline functions of the
// library's, so nothing built for those instructions here can stand in for the baseline
// build elsewhere.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "norvane/components/sha1_blocks.h"

namespace norvane::detail {

// The helpers must be inlined: a call would pass the state through memory.
#define NORVANE_SHA_INLINE inline __attribute__((always_inline))

namespace {

// Big-endian words: reverse the sixteen bytes of each group of four words.
NORVANE_SHA_INLINE __m128i ByteSwapMask() {
  return _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
}

NORVANE_SHA_INLINE __m128i LoadWords(const uint8_t* p) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), ByteSwapMask());
}

// Steps 4I to 4I + 3. M[I % 4] holds the schedule group W_I; the other three registers hold
// later groups in the making, each advanced one stage here (SHA1MSG1, the exclusive-or,
// SHA1MSG2) a few groups ahead of its use, so that no schedule step waits on the round
// before it. Saved holds the state before the previous group, whose A gives this group's
// E; Next receives the state before this group. The two swap roles from group to group,
// which leaves one register copy per group.
template <int I>
NORVANE_SHA_INLINE void Group(__m128i& Abcd, __m128i& Saved, __m128i& Next, __m128i (&M)[4]) {
  Saved = _mm_sha1nexte_epu32(Saved, M[I % 4]);
  Next = Abcd;
  if constexpr (I >= 3 && I <= 18) M[(I + 1) % 4] = _mm_sha1msg2_epu32(M[(I + 1) % 4], M[I % 4]);
  Abcd = _mm_sha1rnds4_epu32(Abcd, Saved, I / 5);
  if constexpr (I >= 1 && I <= 16) M[(I + 3) % 4] = _mm_sha1msg1_epu32(M[(I + 3) % 4], M[I % 4]);
  if constexpr (I >= 2 && I <= 17) M[(I + 2) % 4] = _mm_xor_si128(M[(I + 2) % 4], M[I % 4]);
}

template <int... I>
NORVANE_SHA_INLINE void Groups(__m128i& Abcd, __m128i& E0, __m128i& E1, __m128i (&M)[4],
                               std::integer_sequence<int, I...>) {
  // Group 1 finds the state before group 0 in E1.
  ((I % 2 == 0 ? Group<I + 1>(Abcd, E1, E0, M) : Group<I + 1>(Abcd, E0, E1, M)), ...);
}

// The 80 steps on one block whose sixteen words are M0..M3 (W0 in the top lane of M0).
// Abcd holds A in its top lane and D in its bottom one; E is in the top lane of E.
NORVANE_SHA_INLINE void CompressBlock(__m128i& Abcd, __m128i& E, __m128i M0, __m128i M1, __m128i M2,
                                      __m128i M3) {
  const __m128i AbcdSaved = Abcd, ESaved = E;
  __m128i M[4] = {M0, M1, M2, M3};
  // The first group takes E itself; the rest derive it from the state two groups back.
  __m128i E0 = _mm_add_epi32(E, M[0]), E1 = Abcd;
  Abcd = _mm_sha1rnds4_epu32(Abcd, E0, 0);
  Groups(Abcd, E0, E1, M, std::make_integer_sequence<int, 19>{});
  // Group 19 (odd) left the state before it in E0.
  E = _mm_sha1nexte_epu32(E0, ESaved);
  Abcd = _mm_add_epi32(Abcd, AbcdSaved);
}

NORVANE_SHA_INLINE void LoadChain(const uint32_t ChainWords[5], __m128i& Abcd, __m128i& E) {
  Abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ChainWords)), 0x1B);
  E = _mm_set_epi32(static_cast<int>(ChainWords[4]), 0, 0, 0);
}

NORVANE_SHA_INLINE void StoreChain(uint32_t ChainWords[5], __m128i Abcd, __m128i E) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(ChainWords), _mm_shuffle_epi32(Abcd, 0x1B));
  ChainWords[4] = static_cast<uint32_t>(_mm_extract_epi32(E, 3));
}

// 0x80 at offset 64 and zeros around it: the sixteen bytes at 64 - Fill + 16k are the
// padding byte's share of the message's bytes 16k to 16k + 15.
alignas(16) constexpr uint8_t kPadding[128] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};

// The end of a message in registers: the padding byte and the bit count are put in the
// registers rather than stored into the buffer, since loading a block over bytes just
// stored one by one would stall.
NORVANE_SHA_INLINE void CompressLast(const uint32_t ChainWords[5], const uint8_t Buffer[64],
                                     uint32_t Fill, uint64_t Bits, __m128i& Abcd, __m128i& E) {
  const uint8_t* Pad = kPadding + 64 - Fill;
  __m128i M[4];
  for (int k = 0; k < 4; ++k) {
    M[k] = _mm_shuffle_epi8(
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Buffer + 16 * k)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(Pad + 16 * k))),
        ByteSwapMask());
  }
  const __m128i Length = _mm_set_epi32(0, 0, static_cast<int>(Bits >> 32), static_cast<int>(Bits));
  LoadChain(ChainWords, Abcd, E);
  if (Fill >= 56) {
    // No room for the count: a second block of zeros and the count follows.
    CompressBlock(Abcd, E, M[0], M[1], M[2], M[3]);
    const __m128i Zero = _mm_setzero_si128();
    CompressBlock(Abcd, E, Zero, Zero, Zero, Length);
  } else {
    CompressBlock(Abcd, E, M[0], M[1], M[2], _mm_or_si128(M[3], Length));
  }
}

}  // namespace

void Sha1CompressBlocksShaNi(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks) {
  __m128i Abcd, E;
  LoadChain(ChainWords, Abcd, E);
  for (; Blocks > 0; --Blocks, Data += 64) {
    CompressBlock(Abcd, E, LoadWords(Data), LoadWords(Data + 16), LoadWords(Data + 32),
                  LoadWords(Data + 48));
  }
  StoreChain(ChainWords, Abcd, E);
}

void Sha1CompressLastShaNi(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill,
                           uint64_t Bits) {
  __m128i Abcd, E;
  CompressLast(ChainWords, Buffer, Fill, Bits, Abcd, E);
  StoreChain(ChainWords, Abcd, E);
}

void Sha1FinishShaNi(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                     uint8_t Digest[20]) {
  __m128i Abcd, E;
  CompressLast(ChainWords, Buffer, Fill, Bits, Abcd, E);
  // Reversing all sixteen bytes turns the lanes D, C, B, A into A to D, each big-endian.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Digest), _mm_shuffle_epi8(Abcd, ByteSwapMask()));
  const uint32_t E0 = static_cast<uint32_t>(_mm_extract_epi32(E, 3));
  for (int i = 0; i < 4; ++i) Digest[16 + i] = static_cast<uint8_t>(E0 >> (24 - 8 * i));
}

#undef NORVANE_SHA_INLINE

}  // namespace norvane::detail
