// SHA-1 compression with the message schedule on SSSE3 (sha1_vector_schedule.h): one block
// at a time, its schedule in 128-bit registers while the rounds run in scalar ones. The build
// compiles this file alone for SSSE3 (norvane/components/sources.cmake); it runs only where
// Sha1Kernels() took it. It includes no header with inline functions of the library's, so
// nothing built for SSSE3 here can stand in for the baseline build elsewhere.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "norvane/components/sha1_blocks.h"
#include "norvane/components/sha1_vector_schedule.h"

namespace norvane::detail {

namespace {

struct TSsse3 {
  using T = __m128i;
  static constexpr int Blocks = 1;

  static T Load(const uint8_t* p) {
    // Each word's four bytes reversed: the message words are big-endian.
    const T Swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const T*>(p)), Swap);
  }
  static void Store(uint32_t* p, T v) { _mm_storeu_si128(reinterpret_cast<T*>(p), v); }
  static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  static T Or(T a, T b) { return _mm_or_si128(a, b); }
  static T Add(T a, T b) { return _mm_add_epi32(a, b); }
  template <int N>
  static T Shl(T a) {
    return _mm_slli_epi32(a, N);
  }
  template <int N>
  static T Shr(T a) {
    return _mm_srli_epi32(a, N);
  }
  static T Next(T a) { return _mm_srli_si128(a, 4); }
  static T FirstToLast(T a) { return _mm_slli_si128(a, 12); }
  static T Join(T Hi, T Lo) { return _mm_alignr_epi8(Hi, Lo, 8); }
  static T Constant(const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const T*>(p)); }
};

using TRounds = TSha1VectorRounds<TSsse3>;

}  // namespace

size_t Sha1ScheduleBlocksSsse3(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks,
                               uint32_t* Schedule) {
  if (Blocks == 0) return 0;
  uint32_t H[5] = {ChainWords[0], ChainWords[1], ChainWords[2], ChainWords[3], ChainWords[4]};
  for (; Blocks > 0; --Blocks, Data += 64) TRounds::Compress(H, Data, Schedule);
  for (int i = 0; i < 5; ++i) ChainWords[i] = H[i];
  return TRounds::ScheduleWords;
}

}  // namespace norvane::detail
