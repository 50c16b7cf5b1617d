// The own cipher's rounds on vectors of blocks, one block per 32-bit lane: every S-box read
// of a vector is one gather from FMem or FMemTwice, and the multiplication modulo 65537 runs
// in all lanes. Written once, as a template over the vector unit's operations (TVec), and
// instantiated by each kernel file (vesk_gathers_avx2.cpp, vesk_gathers_avx512.cpp) with a
// type of its own file, so every instance has internal linkage and nothing built for one
// instruction set is shared with another; for the same reason the word loads and stores are
// members here, not the library's inline helpers. Includes no intrinsics itself.
//
// TVec provides: T (the vector type); Lanes (blocks per vector); Vectors (vectors in flight,
// so that the gathers of one overlap those of the others); Set1(int); Load(const uint32_t*)
// and Store(uint32_t*, T) on memory aligned to the vector; Xor(T, T); AddBytes(T, T) (a
// byte-wise addition); Look(const uint16_t* Table, T Index), Table[Index] for indexes of 0 to
// 65535 in every lane; and Mul(T v, T f), ((v + 1) * f mod 65537) - 1 for factors of 1 to
// 65535.
#pragma once

#include <cstddef>
#include <cstdint>

#include "norvane/core/vesk_kernels.h"

namespace norvane {
extern const uint16_t FMem[65536];  // norvane/core/static_table.h
namespace detail {
extern const uint16_t FMemTwice[65536];  // norvane/core/fast_sboxes.h

template <class TVec>
struct TGatherRounds {
  using T = typename TVec::T;
  static constexpr int Lanes = TVec::Lanes;
  static constexpr int Vectors = TVec::Vectors;
  static constexpr size_t GroupBlocks = static_cast<size_t>(Lanes) * Vectors;

  static uint32_t LoadWord(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }

  static void StoreWord(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }

  // ISBox of the round's count on V vectors, as TwiceISBox reads it: FMem or FMemTwice, then
  // FMemTwice for the counts 2 and 3.
  template <int V>
  static void TwiceISBox(const TDecodedRound& k, const T* In, T* t) {
    const uint16_t* First = k.Iterations & 1 ? FMemTwice : FMem;
    for (int j = 0; j < V; ++j) t[j] = TVec::Look(First, In[j]);
    if (k.Iterations >= 2) {
      for (int j = 0; j < V; ++j) t[j] = TVec::Look(FMemTwice, t[j]);
    }
  }

  // The scalar rounds of vesk_lanes.h, a block per lane: d := XSBox(c) ^ d ^ YSBox(a) and
  // b := MODSBox(ISBox(a) ^ b); after it (a, b, c, d) play the roles (d, c, b, a). XSBox's
  // index is the row (byte 1) moved by RowShift and YSBox's the column (byte 0) moved by the
  // offset, each a byte-wise addition, which wraps in its byte and leaves the others alone.
  template <int V>
  static void EncipherRound(const TDecodedRound& k, const T* a, T* b, const T* c, T* d) {
    const T Row = TVec::Set1(k.RowShift), Y = TVec::Set1(k.YOffset);
    const T F = TVec::Set1(static_cast<int>(k.Factor));
    T t[V];
    TwiceISBox<V>(k, a, t);
    for (int j = 0; j < V; ++j) {
      d[j] = TVec::Xor(d[j], TVec::Xor(TVec::Look(FMem, TVec::AddBytes(c[j], Row)),
                                       TVec::Look(FMem, TVec::AddBytes(a[j], Y))));
      b[j] = TVec::Mul(TVec::Xor(t[j], b[j]), F);
    }
  }

  // a := YSBox(d) ^ a ^ XSBox(b) and c := MODSBox(c) ^ ISBox(d), with the inverse factor.
  template <int V>
  static void DecipherRound(const TDecodedRound& k, T* a, const T* b, T* c, const T* d) {
    const T Row = TVec::Set1(k.RowShift), Y = TVec::Set1(k.YOffset);
    const T F = TVec::Set1(static_cast<int>(k.InverseFactor));
    T t[V];
    TwiceISBox<V>(k, d, t);
    for (int j = 0; j < V; ++j) {
      a[j] = TVec::Xor(a[j], TVec::Xor(TVec::Look(FMem, TVec::AddBytes(d[j], Y)),
                                       TVec::Look(FMem, TVec::AddBytes(b[j], Row))));
      c[j] = TVec::Xor(TVec::Mul(c[j], F), t[j]);
    }
  }

  // GroupBlocks blocks from In to Out (which may be In): the words are moved into lanes, run
  // through the sixteen rounds, and moved back, low byte first.
  template <bool Enciphering>
  static void CipherGroup(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out) {
    constexpr int V = Vectors;
    alignas(64) uint32_t Words[4][GroupBlocks];
    for (size_t j = 0; j < GroupBlocks; ++j) {
      for (int w = 0; w < 4; ++w) Words[w][j] = LoadWord(In + 8 * j + 2 * w);
    }
    T a[V], b[V], c[V], d[V];
    for (int v = 0; v < V; ++v) {
      a[v] = TVec::Load(Words[0] + Lanes * v);
      b[v] = TVec::Load(Words[1] + Lanes * v);
      c[v] = TVec::Load(Words[2] + Lanes * v);
      d[v] = TVec::Load(Words[3] + Lanes * v);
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
      TVec::Store(Words[0] + Lanes * v, a[v]);
      TVec::Store(Words[1] + Lanes * v, b[v]);
      TVec::Store(Words[2] + Lanes * v, c[v]);
      TVec::Store(Words[3] + Lanes * v, d[v]);
    }
    for (size_t j = 0; j < GroupBlocks; ++j) {
      for (int w = 0; w < 4; ++w) StoreWord(Out + 8 * j + 2 * w, Words[w][j]);
    }
  }

  // Whole groups on the vectors; the rest (a single vector would wait on its gathers) on the
  // scalar lanes.
  template <bool Enciphering>
  static void Run(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count) {
    size_t i = 0;
    for (; i + GroupBlocks <= Count; i += GroupBlocks) {
      CipherGroup<Enciphering>(Rounds, In + 8 * i, Out + 8 * i);
    }
    if (i < Count) {
      (Enciphering ? VeskLanesEncipher : VeskLanesDecipher)(Rounds, In + 8 * i, Out + 8 * i,
                                                            Count - i);
    }
  }
};

}  // namespace detail
}  // namespace norvane
