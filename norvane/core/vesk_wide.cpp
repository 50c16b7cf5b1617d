// The own cipher's rounds on eight blocks per AVX2 vector: every S-box read of the eight
// blocks is one gather from FMem, and the multiplication modulo 65537 runs in all eight
// lanes. Only the functions that use AVX2 are compiled for it (a target attribute per
// function); whether they run is decided at run time. Other machines build the stubs.
#include "norvane/core/vesk_wide.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define NORVANE_WIDE_AVX2 1
#include <immintrin.h>

#include "norvane/core/fast_sboxes.h"
#include "norvane/core/static_table.h"
#include "norvane/host/byte_order.h"
#endif

namespace norvane::detail {

#if defined(NORVANE_WIDE_AVX2)

namespace {

#define NORVANE_AVX2 __attribute__((target("avx2")))

// Vectors of eight blocks kept in flight at once, so that the gathers of one overlap
// those of the others (two, four and eight measured slower here).
constexpr int kVectors = 6;
static_assert(8 * kVectors == WideGroupBlocks);

// Table[i] (FMem or FMemTwice) for the eight indexes (0 to 65535) in i: a gather of the 32 bits at
// cell i (the cell and the one after it; x86 is little-endian, so the cell is the low half). For
// the last cell that would read two bytes past the table, so that lane is masked off (a masked-off
// lane reads nothing) and takes the last cell's value instead.
NORVANE_AVX2 inline __m256i LookIn(const uint16_t* Table, __m256i i) {
  const __m256i InTable = _mm256_cmpgt_epi32(_mm256_set1_epi32(65535), i);
  const __m256i Cells = _mm256_mask_i32gather_epi32(
      _mm256_set1_epi32(Table[65535]), reinterpret_cast<const int*>(Table), i, InTable, 2);
  return _mm256_and_si256(Cells, _mm256_set1_epi32(0xFFFF));
}

NORVANE_AVX2 inline __m256i Look(__m256i i) {
  return LookIn(FMem, i);
}

// MulMod65537 in eight lanes: ((v + 1) * f mod 65537) - 1 = lo - hi - (hi < lo) modulo
// 2^16 for the product hi * 2^16 + lo, which stays below 2^32 for the factors that come
// here (1 to 65535).
NORVANE_AVX2 inline __m256i Mul(__m256i v, __m256i f) {
  const __m256i Mask = _mm256_set1_epi32(0xFFFF);
  const __m256i p = _mm256_mullo_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(1)), f);
  const __m256i lo = _mm256_and_si256(p, Mask), hi = _mm256_srli_epi32(p, 16);
  const __m256i Borrow = _mm256_cmpgt_epi32(lo, hi);  // -1 where hi < lo
  return _mm256_and_si256(_mm256_add_epi32(_mm256_sub_epi32(lo, hi), Borrow), Mask);
}

// YSBox's index: the column (byte 0 of the lane) moved by the offset, wrapping in the row.
// A byte-wise addition of the offset in byte 0 carries nothing into the row (byte 1), and
// bytes 2 and 3 stay zero.
NORVANE_AVX2 inline __m256i YIndex(__m256i v, __m256i Offset) {
  return _mm256_add_epi8(v, Offset);
}

// XSBox's index: the row (byte 1) moved by the offset (RowShift = offset << 8), modulo 256,
// by a byte-wise addition, which leaves the column and the zero upper bytes alone.
NORVANE_AVX2 inline __m256i XIndex(__m256i v, __m256i RowShift) {
  return _mm256_add_epi8(v, RowShift);
}

// ISBox of the round's count on V vectors, as TwiceISBox reads it: FMem or FMemTwice, then
// FMemTwice for the counts 2 and 3.
template <int V>
NORVANE_AVX2 inline void TwiceISBoxLanes(const TDecodedRound& k, const __m256i* In, __m256i* t) {
  const uint16_t* First = k.Iterations & 1 ? FMemTwice : FMem;
  for (int j = 0; j < V; ++j) t[j] = LookIn(First, In[j]);
  if (k.Iterations >= 2) {
    for (int j = 0; j < V; ++j) t[j] = LookIn(FMemTwice, t[j]);
  }
}

// The scalar rounds of vesk_cipher.cpp, eight blocks per vector: d := XSBox(c) ^ d ^
// YSBox(a) and b := MODSBox(ISBox(a) ^ b); after it (a, b, c, d) play the roles (d, c, b, a).
template <int V>
NORVANE_AVX2 inline void EncipherRound(const TDecodedRound& k, const __m256i* a, __m256i* b,
                                       const __m256i* c, __m256i* d) {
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
NORVANE_AVX2 inline void DecipherRound(const TDecodedRound& k, __m256i* a, const __m256i* b,
                                       __m256i* c, const __m256i* d) {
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
NORVANE_AVX2 void CipherGroup(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out) {
  constexpr int Blocks = 8 * V;
  alignas(32) uint32_t Words[4][Blocks];
  for (int j = 0; j < Blocks; ++j) {
    for (int w = 0; w < 4; ++w) Words[w][j] = Load16LE(In + 8 * j + 2 * w);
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
    for (int w = 0; w < 4; ++w) Store16LE(Out + 8 * j + 2 * w, static_cast<uint16_t>(Words[w][j]));
  }
}

template <bool Enciphering>
NORVANE_AVX2 size_t CipherRun(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                              size_t Count) {
  constexpr size_t Blocks = 8 * kVectors;
  size_t i = 0;
  for (; i + Blocks <= Count; i += Blocks) {
    CipherGroup<kVectors, Enciphering>(Rounds, In + 8 * i, Out + 8 * i);
  }
  // A single vector would wait on its gathers: the scalar lanes do the rest faster.
  return i;
}

}  // namespace

size_t WideCipherBlocks(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count,
                        bool Enciphering) {
  if (!CpuHas(cfAVX2)) return 0;
  return Enciphering ? CipherRun<true>(Rounds, In, Out, Count)
                     : CipherRun<false>(Rounds, In, Out, Count);
}

#else

size_t WideCipherBlocks(const TDecodedRound*, const uint8_t*, uint8_t*, size_t, bool) {
  return 0;
}

#endif

namespace {

// The processors on which the AVX2 runs were measured faster than the scalar lanes. Each
// round reads the tables three or four times (XSBox, YSBox, and one or two reads for
// ISBox), so the runs stand or fall with the cost of an eight-cell gather: about as much as
// eight scalar reads on family 19h (Zen 3; the vector arithmetic then wins), about 21
// cycles on family 17h (Zen 1 and 2), where the runs measured 12 to 20 % slower than the
// scalar lanes. A processor not listed takes the scalar lanes until it has been measured.
struct TGatherRow {
  const char* Vendor;
  uint32_t Family;
  bool Pays;
};
constexpr TGatherRow kGatherTable[] = {
    {"AuthenticAMD", 0x17, false},
    {"AuthenticAMD", 0x19, true},
};

}  // namespace

bool GathersPayOn(const TCpuId& Id) {
  for (const TGatherRow& Row : kGatherTable) {
    if (std::strcmp(Id.Vendor, Row.Vendor) == 0 && Id.Family == Row.Family) return Row.Pays;
  }
  return false;
}

}  // namespace norvane::detail
