// SHA-1 compression with the message schedule on AVX2 (sha1_vector_schedule.h): the schedule
// of two blocks at once, one per 128-bit half, computed during the first block's rounds, so
// that the second block's rounds only read it; a single block goes to the SSSE3 routine
// (sha1_blocks_ssse3.cpp). The build compiles this file alone for AVX2
// (norvane/components/sources.cmake; with BMI's and-not and rotations as well, the rounds
// measured 4 % slower on AMD family 1Ah); it runs only where Sha1Kernels() took it. It
// includes no header with inline functions of the library's, so nothing built for AVX2 here
// can stand in for the baseline build elsewhere.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "norvane/components/sha1_blocks.h"
#include "norvane/components/sha1_vector_schedule.h"

namespace norvane::detail {

namespace {

// Each word's four bytes reversed, in each 128-bit half: the message words are big-endian.
#define NORVANE_SHA1_WORD_SWAP 12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3

// Two blocks per vector.
struct TAvx2 {
  using T = __m256i;
  static constexpr int Blocks = 2;

  static T Load(const uint8_t* p) {
    const T Swap = _mm256_set_epi8(NORVANE_SHA1_WORD_SWAP, NORVANE_SHA1_WORD_SWAP);
    const T Both = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64)), 1);
    return _mm256_shuffle_epi8(Both, Swap);
  }
  static void Store(uint32_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<T*>(p), v); }
  static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  static T Add(T a, T b) { return _mm256_add_epi32(a, b); }
  template <int N>
  static T Shl(T a) {
    return _mm256_slli_epi32(a, N);
  }
  template <int N>
  static T Shr(T a) {
    return _mm256_srli_epi32(a, N);
  }
  static T Next(T a) { return _mm256_srli_si256(a, 4); }
  static T FirstToLast(T a) { return _mm256_slli_si256(a, 12); }
  static T Join(T Hi, T Lo) { return _mm256_alignr_epi8(Hi, Lo, 8); }
  static T Constant(const uint32_t* p) { return _mm256_load_si256(reinterpret_cast<const T*>(p)); }
};

#undef NORVANE_SHA1_WORD_SWAP

using TPairRounds = TSha1VectorRounds<TAvx2>;

}  // namespace

size_t Sha1ScheduleBlocksAvx2(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks,
                              uint32_t* Schedule) {
  // One block alone (a short message, the padding, the last of an odd count) goes to the
  // SSSE3 routine, which measured faster for it than the same code built here.
  if (Blocks < 2) return Sha1ScheduleBlocksSsse3(ChainWords, Data, Blocks, Schedule);
  uint32_t H[5] = {ChainWords[0], ChainWords[1], ChainWords[2], ChainWords[3], ChainWords[4]};
  for (; Blocks >= 2; Blocks -= 2, Data += 128) TPairRounds::Compress(H, Data, Schedule);
  for (int i = 0; i < 5; ++i) ChainWords[i] = H[i];
  if (Blocks == 1) Sha1ScheduleBlocksSsse3(ChainWords, Data, 1, Schedule);
  return TPairRounds::ScheduleWords;
}

}  // namespace norvane::detail
