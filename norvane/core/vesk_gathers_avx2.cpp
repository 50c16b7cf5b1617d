// The own cipher's rounds on eight blocks per AVX2 vector: every S-box read of the eight
// blocks is one gather from FMem, and the multiplication modulo 65537 runs in all eight
// lanes. The build compiles this file alone for AVX2 (norvane/core/sources.cmake); it
// runs only where VeskKernels() took it. It includes no header with inline functions of the
// library's, so nothing built for AVX2 here can stand in for the baseline build elsewhere.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "norvane/core/vesk_kernels.h"

namespace norvane {
extern const uint16_t FMem[65536];  // norvane/core/static_table.h
namespace detail {
extern const uint16_t FMemTwice[65536];  // norvane/core/fast_sboxes.h

namespace {

// Vectors of eight blocks kept in flight at once, so that the gathers of one overlap
// those of the others (two, four and eight measured slower here).
constexpr int kVectors = 6;
static_assert(8 * kVectors == WideGroupBlocks);

// The little-endian 16-bit words of a block, written here rather than taken from the
// library's shared helpers: an inline function of a shared header compiled in this file
// would be built for AVX2, and the linker may keep that copy for the whole library.
uint32_t LoadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | (p[1] << 8));
}

void StoreWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Table[i] (FMem or FMemTwice) for the eight indexes (0 to 65535) in i: a gather of the 32 bits at
// cell i (the cell and the one after it; x86 is little-endian, so the cell is the low half). For
// the last cell that would read two bytes past the table, so that lane is masked off (a masked-off
// lane reads nothing) and takes the last cell's value instead.
inline __m256i LookIn(const uint16_t* Table, __m256i i) {
  const __m256i InTable = _mm256_cmpgt_epi32(_mm256_set1_epi32(65535), i);
  const __m256i Cells = _mm256_mask_i32gather_epi32(
      _mm256_set1_epi32(Table[65535]), reinterpret_cast<const int*>(Table), i, InTable, 2);
  return _mm256_and_si256(Cells, _mm256_set1_epi32(0xFFFF));
}

inline __m256i Look(__m256i i) {
  return LookIn(FMem, i);
}

// MulMod65537 in eight lanes: ((v + 1) * f mod 65537) - 1 = lo - hi - (hi < lo) modulo
// 2^16 for the product hi * 2^16 + lo, which stays below 2^32 for the factors that come
// here (1 to 65535).
inline __m256i Mul(__m256i v, __m256i f) {
  const __m256i Mask = _mm256_set1_epi32(0xFFFF);
  const __m256i p = _mm256_mullo_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(1)), f);
  const __m256i lo = _mm256_and_si256(p, Mask), hi = _mm256_srli_epi32(p, 16);
  const __m256i Borrow = _mm256_cmpgt_epi32(lo, hi);  // -1 where hi < lo
  return _mm256_and_si256(_mm256_add_epi32(_mm256_sub_epi32(lo, hi), Borrow), Mask);
}

// YSBox's index: the column (byte 0 of the lane) moved by the offset, wrapping in the row.
// A byte-wise addition of the offset in byte 0 carries nothing into the row (byte 1), and
// bytes 2 and 3 stay zero.
inline __m256i YIndex(__m256i v, __m256i Offset) {
  return _mm256_add_epi8(v, Offset);
}

// XSBox's index: the row (byte 1) moved by the offset (RowShift = offset << 8), modulo 256,
// by a byte-wise addition, which leaves the column and the zero upper bytes alone.
inline __m256i XIndex(__m256i v, __m256i RowShift) {
  return _mm256_add_epi8(v, RowShift);
}

// ISBox of the round's count on V vectors, as TwiceISBox reads it: FMem or FMemTwice, then
// FMemTwice for the counts 2 and 3.
template <int V>
inline void TwiceISBoxLanes(const TDecodedRound& k, const __m256i* In, __m256i* t) {
  const uint16_t* First = k.Iterations & 1 ? FMemTwice : FMem;
  for (int j = 0; j < V; ++j) t[j] = LookIn(First, In[j]);
  if (k.Iterations >= 2) {
    for (int j = 0; j < V; ++j) t[j] = LookIn(FMemTwice, t[j]);
  }
}

// The scalar rounds of vesk_cipher.cpp, eight blocks per vector: d := XSBox(c) ^ d ^
// YSBox(a) and b := MODSBox(ISBox(a) ^ b); after it (a, b, c, d) play the roles (d, c, b, a).
template <int V>
inline void EncipherRound(const TDecodedRound& k, const __m256i* a, __m256i* b, const __m256i* c,
                          __m256i* d) {
  const __m256i Row = _mm256_set1_epi32(k.RowShift), Y = _mm256_set1_epi32(k.YOffset);
  const __m256i F = _mm256_set1_epi32(static_cast<int>(k.Factor));
  __m256i t[V];
  TwiceISBoxLanes<V>(k, a, t);
  for (int j = 0; j < V; ++j) {
    d[j] = _mm256_xor_si256(d[j], _mm256_xor_si256(Look(XIndex(c[j], Row)), Look(YIndex(a[j], Y))));
    b[j] = Mul(_mm256_xor_si256(t[j], b[j]), F);
  }
}

// a := YSBox(d) ^ a ^ XSBox(b) and c := MODSBox(c) ^ ISBox(d), with the inverse factor.
template <int V>
inline void DecipherRound(const TDecodedRound& k, __m256i* a, const __m256i* b, __m256i* c,
                          const __m256i* d) {
  const __m256i Row = _mm256_set1_epi32(k.RowShift), Y = _mm256_set1_epi32(k.YOffset);
  const __m256i F = _mm256_set1_epi32(static_cast<int>(k.InverseFactor));
  __m256i t[V];
  TwiceISBoxLanes<V>(k, d, t);
  for (int j = 0; j < V; ++j) {
    a[j] = _mm256_xor_si256(a[j], _mm256_xor_si256(Look(YIndex(d[j], Y)), Look(XIndex(b[j], Row))));
    c[j] = _mm256_xor_si256(Mul(c[j], F), t[j]);
  }
}

// 8 * V blocks from In to Out (which may be In): the words are moved into lanes,
// run through the sixteen rounds, and moved back, low byte first.
template <int V, bool Enciphering>
void CipherGroup(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out) {
  constexpr int Blocks = 8 * V;
  alignas(32) uint32_t Words[4][Blocks];
  for (int j = 0; j < Blocks; ++j) {
    for (int w = 0; w < 4; ++w) Words[w][j] = LoadWord(In + 8 * j + 2 * w);
  }
  __m256i a[V], b[V], c[V], d[V];
  for (int v = 0; v < V; ++v) {
    a[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(Words[0] + 8 * v));
    b[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(Words[1] + 8 * v));
    c[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(Words[2] + 8 * v));
    d[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(Words[3] + 8 * v));
  }
  if (Enciphering) {
    for (int r = 0; r < 16; r += 2) {
      EncipherRound<V>(Rounds[r], a, b, c, d);
      EncipherRound<V>(Rounds[r + 1], d, c, b, a);
    }
  } else {
    for (int r = 15; r >= 0; r -= 2) {
      DecipherRound<V>(Rounds[r], a, b, c, d);
      DecipherRound<V>(Rounds[r - 1], d, c, b, a);
    }
  }
  for (int v = 0; v < V; ++v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(Words[0] + 8 * v), a[v]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Words[1] + 8 * v), b[v]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Words[2] + 8 * v), c[v]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Words[3] + 8 * v), d[v]);
  }
  for (int j = 0; j < Blocks; ++j) {
    for (int w = 0; w < 4; ++w) StoreWord(Out + 8 * j + 2 * w, Words[w][j]);
  }
}

template <bool Enciphering>
void CipherRun(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count) {
  constexpr size_t Blocks = 8 * kVectors;
  size_t i = 0;
  for (; i + Blocks <= Count; i += Blocks) {
    CipherGroup<kVectors, Enciphering>(Rounds, In + 8 * i, Out + 8 * i);
  }
  // A single vector would wait on its gathers: the scalar lanes do the rest faster.
  if (i < Count) {
    (Enciphering ? VeskLanesEncipher : VeskLanesDecipher)(Rounds, In + 8 * i, Out + 8 * i,
                                                          Count - i);
  }
}

}  // namespace

void VeskGathersEncipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                         size_t Count) {
  CipherRun<true>(Rounds, In, Out, Count);
}

void VeskGathersDecipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                         size_t Count) {
  CipherRun<false>(Rounds, In, Out, Count);
}

}  // namespace detail
}  // namespace norvane
