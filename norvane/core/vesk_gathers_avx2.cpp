// The own cipher's multi-block runs on AVX2: eight blocks per vector, six vectors in flight
// (two, four and eight measured slower on family 19h), the rounds of vesk_gathers.h. The
// build compiles this file alone for AVX2 (norvane/core/sources.cmake); it runs only where
// VeskKernels() took it. It includes no header with inline functions of the library's, so
// nothing built for AVX2 here can stand in for the baseline build elsewhere.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "norvane/core/vesk_gathers.h"
#include "norvane/core/vesk_kernels.h"

namespace norvane::detail {

namespace {

struct TAvx2 {
  using T = __m256i;
  static constexpr int Lanes = 8;
  static constexpr int Vectors = 6;

  static T Set1(int v) { return _mm256_set1_epi32(v); }
  static T Load(const uint32_t* p) { return _mm256_load_si256(reinterpret_cast<const T*>(p)); }
  static void Store(uint32_t* p, T v) { _mm256_store_si256(reinterpret_cast<T*>(p), v); }
  static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static T AddBytes(T a, T b) { return _mm256_add_epi8(a, b); }

  // A gather of the 32 bits at cell i (the cell and the one after it; x86 is little-endian,
  // so the cell is the low half). For the last cell that would read two bytes past the
  // table, so that lane is masked off (a masked-off lane reads nothing) and takes the last
  // cell's value instead.
  static T Look(const uint16_t* Table, T i) {
    const T InTable = _mm256_cmpgt_epi32(_mm256_set1_epi32(65535), i);
    const T Cells = _mm256_mask_i32gather_epi32(_mm256_set1_epi32(Table[65535]),
                                                reinterpret_cast<const int*>(Table), i, InTable, 2);
    return _mm256_and_si256(Cells, _mm256_set1_epi32(0xFFFF));
  }

  // ((v + 1) * f mod 65537) - 1 = lo - hi - (hi < lo) modulo 2^16 for the product
  // hi * 2^16 + lo, which stays below 2^32 for the factors that come here.
  static T Mul(T v, T f) {
    const T Mask = _mm256_set1_epi32(0xFFFF);
    const T p = _mm256_mullo_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(1)), f);
    const T lo = _mm256_and_si256(p, Mask), hi = _mm256_srli_epi32(p, 16);
    const T Borrow = _mm256_cmpgt_epi32(lo, hi);  // -1 where hi < lo
    return _mm256_and_si256(_mm256_add_epi32(_mm256_sub_epi32(lo, hi), Borrow), Mask);
  }
};
using TRounds = TGatherRounds<TAvx2>;
static_assert(TRounds::GroupBlocks == WideGroupBlocks);

}  // namespace

void VeskGathersEncipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                         size_t Count) {
  TRounds::Run<true>(Rounds, In, Out, Count);
}

void VeskGathersDecipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                         size_t Count) {
  TRounds::Run<false>(Rounds, In, Out, Count);
}

}  // namespace norvane::detail
