// The own cipher's multi-block runs on AVX-512: sixteen blocks per vector, six vectors in
// flight, the rounds of vesk_gathers.h. The build compiles this file alone for AVX-512 F and
// BW (norvane/core/sources.cmake); it runs only where VeskKernels() took it, that is where
// the first-use measurement found it faster than the other paths. It includes no header with
// inline functions of the library's, so nothing built for AVX-512 here can stand in for the
// baseline build elsewhere.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "norvane/core/vesk_gathers.h"
#include "norvane/core/vesk_kernels.h"

namespace norvane::detail {

namespace {

struct TAvx512 {
  using T = __m512i;
  static constexpr int Lanes = 16;
  static constexpr int Vectors = 6;

  static T Set1(int v) { return _mm512_set1_epi32(v); }
  static T Load(const uint32_t* p) { return _mm512_load_si512(p); }
  static void Store(uint32_t* p, T v) { _mm512_store_si512(p, v); }
  static T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
  static T AddBytes(T a, T b) { return _mm512_add_epi8(a, b); }

  // As the AVX2 gather: 32 bits at the cell, the last cell's lane masked off and given that
  // cell's value.
  static T Look(const uint16_t* Table, T i) {
    const __mmask16 InTable = _mm512_cmplt_epi32_mask(i, _mm512_set1_epi32(65535));
    const T Cells =
        _mm512_mask_i32gather_epi32(_mm512_set1_epi32(Table[65535]), InTable, i, Table, 2);
    return _mm512_and_si512(Cells, _mm512_set1_epi32(0xFFFF));
  }

  // lo - hi - (hi < lo) modulo 2^16, the subtraction of the borrow under a mask.
  static T Mul(T v, T f) {
    const T Mask = _mm512_set1_epi32(0xFFFF);
    const T p = _mm512_mullo_epi32(_mm512_add_epi32(v, _mm512_set1_epi32(1)), f);
    // The zero-masking form of the shift: GCC 12's plain one warns of an undefined source.
    const T lo = _mm512_and_si512(p, Mask), hi = _mm512_maskz_srli_epi32(0xFFFF, p, 16);
    const __mmask16 Borrow = _mm512_cmpgt_epi32_mask(lo, hi);
    const T Diff = _mm512_sub_epi32(lo, hi);
    return _mm512_and_si512(_mm512_mask_sub_epi32(Diff, Borrow, Diff, _mm512_set1_epi32(1)), Mask);
  }
};
using TRounds = TGatherRounds<TAvx512>;

}  // namespace

void VeskGathers512Encipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                            size_t Count) {
  TRounds::Run<true>(Rounds, In, Out, Count);
}

void VeskGathers512Decipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                            size_t Count) {
  TRounds::Run<false>(Rounds, In, Out, Count);
}

}  // namespace norvane::detail
