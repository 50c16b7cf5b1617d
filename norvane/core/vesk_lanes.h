// The own cipher's fast rounds on N blocks side by side in scalar code, for one block
// (TVeskCipher::Encipher, the chained kernel) and for the scalar lanes of the multi-block
// runs (vesk_lanes.cpp). Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "norvane/core/fast_sboxes.h"
#include "norvane/core/static_table.h"
#include "norvane/core/vesk_kernels.h"
#include "norvane/host/byte_order.h"

// With clang the rounds and the sixteen-round loops are always inlined into their caller,
// where the four word arrays are distinct locals. Left to itself clang called each round
// of twelve blocks as a function and the sixteen rounds as another, the words behind
// pointers that may alias, so that every store reloaded the other words (2.0x the read
// bound enciphering instead of 1.4x on AMD family 1Ah). g++ inlines them anyway; its code
// stays as it was.
#if defined(__clang__)
#define NORVANE_LANES_INLINE [[gnu::always_inline]] inline
#else
#define NORVANE_LANES_INLINE inline
#endif

namespace norvane::detail {

// The rounds take the words of a block as W, uint32_t or uint16_t, and compute in 32 bits.
// The one-block kernel holds them in 32-bit variables (values below 65536), which stay in
// registers and need no zero extensions; the lanes of CipherLanes have more words than there
// are registers and hold them in 16-bit arrays in memory, where a store cuts a result to
// 16 bits and a load widens it for nothing (4 to 7 % faster on AMD family 1Ah than 32-bit
// words spilt by the compiler).
//
// A round moves two words on unchanged and renames the other two, so the rounds below
// update two words in place and the caller passes the words in the order of the next
// round's roles instead of moving them: after an enciphering round, words (a, b, c, d) play
// the roles (d, c, b, a).

// One enciphering round on N blocks side by side: d := XSBox(c) ^ d ^ YSBox(a) and
// b := MODSBox(ISBox(a) ^ b). ISBox's reads are the round's longest chain (one or two
// dependent reads, then the multiplication), so its first read of every block comes first
// in the code, the independent XSBox and YSBox reads next, and only then the second read
// (TwiceISBox's, for the counts 2 and 3) and the multiplications: 7 to 8 % faster on AMD
// family 1Ah than TwiceISBox of every block first.
template <size_t N, typename W>
NORVANE_LANES_INLINE void EncipherRound(const TDecodedRound& k, const W* a, W* b, const W* c,
                                        W* d) {
  uint32_t t[N];
  const uint16_t* First = k.Iterations & 1 ? FMemTwice : ::norvane::FMem;
  for (size_t j = 0; j < N; ++j) t[j] = First[a[j]];
  for (size_t j = 0; j < N; ++j) {
    const uint32_t xs = ::norvane::FMem[(c[j] + k.RowShift) & 0xFFFFu];
    const uint32_t ys = ::norvane::FMem[(a[j] & 0xFF00u) | ((a[j] + k.YOffset) & 0xFFu)];
    d[j] = static_cast<W>(d[j] ^ xs ^ ys);
  }
  if (k.Iterations >= 2) {
    for (size_t j = 0; j < N; ++j) t[j] = FMemTwice[t[j]];
  }
  for (size_t j = 0; j < N; ++j) b[j] = static_cast<W>(MulMod65537Word(t[j] ^ b[j], k.Factor));
}

// One deciphering round: a := YSBox(d) ^ a ^ XSBox(b) and c := MODSBox(c) ^ ISBox(d),
// after which (a, b, c, d) play the roles (d, c, b, a) as well. The reads in the order of
// EncipherRound's, the multiplications last (2 to 4 % faster on AMD family 1Ah than
// TwiceISBox of every block first with the multiplications amid the other reads).
template <size_t N, typename W>
NORVANE_LANES_INLINE void DecipherRound(const TDecodedRound& k, W* a, const W* b, W* c,
                                        const W* d) {
  uint32_t t[N];
  const uint16_t* First = k.Iterations & 1 ? FMemTwice : ::norvane::FMem;
  for (size_t j = 0; j < N; ++j) t[j] = First[d[j]];
  for (size_t j = 0; j < N; ++j) {
    const uint32_t ys = ::norvane::FMem[(d[j] & 0xFF00u) | ((d[j] + k.YOffset) & 0xFFu)];
    const uint32_t xs = ::norvane::FMem[(b[j] + k.RowShift) & 0xFFFFu];
    a[j] = static_cast<W>(a[j] ^ ys ^ xs);
  }
  if (k.Iterations >= 2) {
    for (size_t j = 0; j < N; ++j) t[j] = FMemTwice[t[j]];
  }
  for (size_t j = 0; j < N; ++j)
    c[j] = static_cast<W>(MulMod65537Word(c[j], k.InverseFactor) ^ t[j]);
}

// Sixteen enciphering rounds on N blocks; a, b, c, d hold words 0 to 3 and hold them again
// after an even number of rounds.
template <size_t N, typename W>
NORVANE_LANES_INLINE void EncipherLanes(const TDecodedRound* Rounds, W* a, W* b, W* c, W* d) {
  for (int r = 0; r < 16; r += 2) {
    EncipherRound<N, W>(Rounds[r], a, b, c, d);
    EncipherRound<N, W>(Rounds[r + 1], d, c, b, a);
  }
}

// The sixteen mirror rounds, round 16 first.
template <size_t N, typename W>
NORVANE_LANES_INLINE void DecipherLanes(const TDecodedRound* Rounds, W* a, W* b, W* c, W* d) {
  for (int r = 15; r >= 0; r -= 2) {
    DecipherRound<N, W>(Rounds[r], a, b, c, d);
    DecipherRound<N, W>(Rounds[r - 1], d, c, b, a);
  }
}

// N blocks from In to Out (which may be In), their words in 16-bit arrays.
template <size_t N, bool Enciphering>
inline void CipherLanes(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out) {
  uint16_t a[N], b[N], c[N], d[N];
  for (size_t j = 0; j < N; ++j) {
    const uint8_t* p = In + 8 * j;
    a[j] = Load16LE(p);
    b[j] = Load16LE(p + 2);
    c[j] = Load16LE(p + 4);
    d[j] = Load16LE(p + 6);
  }
  if (Enciphering) {
    EncipherLanes<N>(Rounds, a, b, c, d);
  } else {
    DecipherLanes<N>(Rounds, a, b, c, d);
  }
  for (size_t j = 0; j < N; ++j) {
    uint8_t* p = Out + 8 * j;
    Store16LE(p, a[j]);
    Store16LE(p + 2, b[j]);
    Store16LE(p + 4, c[j]);
    Store16LE(p + 6, d[j]);
  }
}

}  // namespace norvane::detail
