// Blowfish's rounds, written once, and every bulk routine built on them (many blocks, CBC,
// 8-bit CFB), as static members of a template over the way a byte is taken out of a word.
// Each kernel file (blowfish_kernels.cpp for the baseline processor, blowfish_kernels_bmi.cpp
// built for BMI1 and BMI2) instantiates it with a type of its own file, so the instances
// have internal linkage and no code built for one instruction set is shared with another;
// for the same reason the loads and stores are members here, not the library's inline
// helpers. TByteOf::Get(x, Shift) is ((x) >> Shift) & 0xFF for Shift 24, 16 and 8.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && !defined(__clang__)
#define NORVANE_UNROLL _Pragma("GCC unroll 16")
#elif defined(__clang__)
#define NORVANE_UNROLL _Pragma("unroll")
#else
#define NORVANE_UNROLL
#endif

namespace norvane::detail {

template <class TByteOf>
struct TBlowfishRounds {
  using TBoxes = const uint32_t (*)[256];

  // The halves of a block are big-endian words.
  static uint32_t Load32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }

  static void Store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
  }

  // F(x) = ((S1[a] + S2[b]) ^ S3[c]) + S4[d], a to d the bytes of x from the top down.
  static uint32_t F(TBoxes S, uint32_t X) {
    return ((S[0][TByteOf::Get(X, 24)] + S[1][TByteOf::Get(X, 16)]) ^ S[2][TByteOf::Get(X, 8)]) +
           S[3][X & 0xFF];
  }

  // N independent blocks through the sixteen rounds, round by round, so that their S-box
  // reads overlap. P is read in ascending order (Step +1, enciphering) or descending order
  // (Step -1, deciphering). The halves leave swapped, as the last round of the cipher wants.
  template <int N, int Step>
  static void Rounds(const uint32_t* P, TBoxes S, uint32_t (&L)[N], uint32_t (&R)[N]) {
    constexpr int First = Step > 0 ? 0 : 17;
    NORVANE_UNROLL
    for (int j = 0; j < N; ++j) L[j] ^= P[First];
    NORVANE_UNROLL
    for (int r = 1; r < 17; r += 2) {
      const uint32_t Pa = P[First + Step * r], Pb = P[First + Step * (r + 1)];
      NORVANE_UNROLL
      for (int j = 0; j < N; ++j) R[j] = (R[j] ^ Pa) ^ F(S, L[j]);  // P off the critical path
      NORVANE_UNROLL
      for (int j = 0; j < N; ++j) L[j] = (L[j] ^ Pb) ^ F(S, R[j]);
    }
    const uint32_t Last = P[First + Step * 17];
    NORVANE_UNROLL
    for (int j = 0; j < N; ++j) {
      const uint32_t T = L[j];
      L[j] = R[j] ^ Last;
      R[j] = T;
    }
  }

  static uint64_t Load64BE(const uint8_t* p) { return (uint64_t{Load32(p)} << 32) | Load32(p + 4); }

  static void Store64BE(uint8_t* p, uint64_t v) {
    Store32(p, static_cast<uint32_t>(v >> 32));
    Store32(p + 4, static_cast<uint32_t>(v));
  }

  // Blocks in flight in the parallel loops: enough to cover the latency of a round's S-box
  // reads with the reads of the other blocks.
  static constexpr int kLanes = 6;

  template <int Step>
  static void CryptBlocks(const uint32_t* P, TBoxes S, const uint8_t* In, uint8_t* Out,
                          size_t Blocks) {
    for (; Blocks >= kLanes; Blocks -= kLanes, In += 8 * kLanes, Out += 8 * kLanes) {
      uint32_t L[kLanes], R[kLanes];
      NORVANE_UNROLL
      for (int j = 0; j < kLanes; ++j) {
        L[j] = Load32(In + 8 * j);
        R[j] = Load32(In + 8 * j + 4);
      }
      Rounds<kLanes, Step>(P, S, L, R);
      NORVANE_UNROLL
      for (int j = 0; j < kLanes; ++j) {
        Store32(Out + 8 * j, L[j]);
        Store32(Out + 8 * j + 4, R[j]);
      }
    }
    for (; Blocks > 0; --Blocks, In += 8, Out += 8) {
      uint32_t L[1] = {Load32(In)}, R[1] = {Load32(In + 4)};
      Rounds<1, Step>(P, S, L, R);
      Store32(Out, L[0]);
      Store32(Out + 4, R[0]);
    }
  }

  static void EncryptBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                            const uint8_t* In, uint8_t* Out, size_t Blocks) {
    CryptBlocks<+1>(PArray, SubstBoxes, In, Out, Blocks);
  }

  static void DecryptBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                            const uint8_t* In, uint8_t* Out, size_t Blocks) {
    CryptBlocks<-1>(PArray, SubstBoxes, In, Out, Blocks);
  }

  static void EncryptCbcBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                               const uint8_t* In, uint8_t* Out, size_t Blocks, uint8_t Chain[8]) {
    uint32_t L[1] = {Load32(Chain)}, R[1] = {Load32(Chain + 4)};
    for (; Blocks > 0; --Blocks, In += 8, Out += 8) {
      L[0] ^= Load32(In);
      R[0] ^= Load32(In + 4);
      Rounds<1, +1>(PArray, SubstBoxes, L, R);
      Store32(Out, L[0]);
      Store32(Out + 4, R[0]);
    }
    Store32(Chain, L[0]);
    Store32(Chain + 4, R[0]);
  }

  static void DecryptCbcBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                               const uint8_t* In, uint8_t* Out, size_t Blocks, uint8_t Chain[8]) {
    uint32_t PrevL = Load32(Chain), PrevR = Load32(Chain + 4);
    for (; Blocks >= kLanes; Blocks -= kLanes, In += 8 * kLanes, Out += 8 * kLanes) {
      // The ciphertext is read in full before anything is written, so In may be Out.
      uint32_t CL[kLanes], CR[kLanes], L[kLanes], R[kLanes];
      NORVANE_UNROLL
      for (int j = 0; j < kLanes; ++j) {
        L[j] = CL[j] = Load32(In + 8 * j);
        R[j] = CR[j] = Load32(In + 8 * j + 4);
      }
      Rounds<kLanes, -1>(PArray, SubstBoxes, L, R);
      Store32(Out, L[0] ^ PrevL);
      Store32(Out + 4, R[0] ^ PrevR);
      NORVANE_UNROLL
      for (int j = 1; j < kLanes; ++j) {
        Store32(Out + 8 * j, L[j] ^ CL[j - 1]);
        Store32(Out + 8 * j + 4, R[j] ^ CR[j - 1]);
      }
      PrevL = CL[kLanes - 1];
      PrevR = CR[kLanes - 1];
    }
    for (; Blocks > 0; --Blocks, In += 8, Out += 8) {
      const uint32_t CL = Load32(In), CR = Load32(In + 4);
      uint32_t L[1] = {CL}, R[1] = {CR};
      Rounds<1, -1>(PArray, SubstBoxes, L, R);
      Store32(Out, L[0] ^ PrevL);
      Store32(Out + 4, R[0] ^ PrevR);
      PrevL = CL;
      PrevR = CR;
    }
    Store32(Chain, PrevL);
    Store32(Chain + 4, PrevR);
  }

  static void EncryptCfb8(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                          const uint8_t* In, uint8_t* Out, size_t Size, uint8_t Chain[8]) {
    // The shift register as one big-endian 64-bit value: shifting it one byte towards its
    // start and appending a byte is (V << 8) | byte.
    uint64_t V = Load64BE(Chain);
    for (size_t i = 0; i < Size; ++i) {
      uint32_t L[1] = {static_cast<uint32_t>(V >> 32)}, R[1] = {static_cast<uint32_t>(V)};
      Rounds<1, +1>(PArray, SubstBoxes, L, R);
      const uint8_t C = static_cast<uint8_t>(In[i] ^ (L[0] >> 24));
      Out[i] = C;
      V = (V << 8) | C;
    }
    Store64BE(Chain, V);
  }

  static void DecryptCfb8(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                          const uint8_t* In, uint8_t* Out, size_t Size, uint8_t Chain[8]) {
    // Register i is made of bytes that are known before any is deciphered (the old register
    // and the ciphertext), so the block encryptions of a batch are independent.
    constexpr int kBatch = 8;
    uint64_t V = Load64BE(Chain);
    size_t i = 0;
    for (; i + kBatch <= Size; i += kBatch) {
      uint8_t C[kBatch];
      uint32_t L[kBatch], R[kBatch];
      NORVANE_UNROLL
      for (int j = 0; j < kBatch; ++j) {
        C[j] = In[i + j];
        L[j] = static_cast<uint32_t>(V >> 32);
        R[j] = static_cast<uint32_t>(V);
        V = (V << 8) | C[j];
      }
      Rounds<kBatch, +1>(PArray, SubstBoxes, L, R);
      NORVANE_UNROLL
      for (int j = 0; j < kBatch; ++j) Out[i + j] = static_cast<uint8_t>(C[j] ^ (L[j] >> 24));
    }
    for (; i < Size; ++i) {
      const uint8_t C = In[i];
      uint32_t L[1] = {static_cast<uint32_t>(V >> 32)}, R[1] = {static_cast<uint32_t>(V)};
      Rounds<1, +1>(PArray, SubstBoxes, L, R);
      Out[i] = static_cast<uint8_t>(C ^ (L[0] >> 24));
      V = (V << 8) | C;
    }
    Store64BE(Chain, V);
  }
};

}  // namespace norvane::detail

#undef NORVANE_UNROLL
