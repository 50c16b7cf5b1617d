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

  // Each word's four bytes reversed: the message words are big-endian.
  static T Swap(T Bytes) {
    return _mm_shuffle_epi8(Bytes,
                            _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
  }
  static T Load(const uint8_t* p) { return Swap(_mm_loadu_si128(reinterpret_cast<const T*>(p))); }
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

// 0x80 at byte 64 and zeros elsewhere: the sixteen bytes at 64 - Fill + 16 * g hold the
// padding's first byte where byte Fill of the block falls in group g.
struct alignas(16) TPadBytes {
  uint8_t Bytes[128];
};
constexpr TPadBytes MakePadBytes() {
  TPadBytes Pad{};
  Pad.Bytes[64] = 0x80;
  return Pad;
}
constexpr TPadBytes kPadBytes = MakePadBytes();

// The bit count in the last two words of a block's group 3, high word first.
__m128i CountWords(uint64_t Bits) {
  return _mm_set_epi32(static_cast<int>(static_cast<uint32_t>(Bits)),
                       static_cast<int>(static_cast<uint32_t>(Bits >> 32)), 0, 0);
}

}  // namespace

size_t Sha1ScheduleBlocksSsse3(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks,
                               uint32_t* Schedule) {
  if (Blocks == 0) return 0;
  uint32_t H[5] = {ChainWords[0], ChainWords[1], ChainWords[2], ChainWords[3], ChainWords[4]};
  for (; Blocks > 0; --Blocks, Data += 64) TRounds::Compress(H, Data, Schedule);
  for (int i = 0; i < 5; ++i) ChainWords[i] = H[i];
  return TRounds::ScheduleWords;
}

size_t Sha1ScheduleLastSsse3(uint32_t ChainWords[5], const uint8_t Buffer[64], uint32_t Fill,
                             uint64_t Bits, uint32_t* Schedule) {
  // The padding is or-ed into the loaded words rather than stored into Buffer first: a
  // load over bytes that were just stored one by one waits for the stores.
  uint32_t H[5] = {ChainWords[0], ChainWords[1], ChainWords[2], ChainWords[3], ChainWords[4]};
  __m128i X[8];
  const uint8_t* Pad = kPadBytes.Bytes + 64 - Fill;
  for (int g = 0; g < 4; ++g) {
    const __m128i Bytes =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Buffer + 16 * g)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(Pad + 16 * g)));
    X[g] = TSsse3::Swap(Bytes);
  }
  // With no room for the count (from 56 bytes on), this block ends with zeros and a second
  // one holds the count. One call site, so that the rounds are inlined once.
  for (bool Last = Fill < 56;; Last = true) {
    if (Last) X[3] = _mm_or_si128(X[3], CountWords(Bits));
    TRounds::CompressWords(H, X, Schedule);
    if (Last) break;
    X[0] = X[1] = X[2] = X[3] = _mm_setzero_si128();
  }
  for (int i = 0; i < 5; ++i) ChainWords[i] = H[i];
  return TRounds::ScheduleWords;
}

}  // namespace norvane::detail
