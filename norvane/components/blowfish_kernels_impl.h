// Blowfish's rounds, written once, and every routine built on them (one or many blocks,
// CBC, 8-bit CFB, the key expansion). Included once per instruction set: by
// blowfish_kernels.cpp for the baseline CPU and by blowfish_kernels_x86.cpp with BMI1 and
// BMI2, where a byte of a word is one BEXTR instead of a shift and a mask. The includer
// defines NORVANE_BF_NAMESPACE and NORVANE_BF_BYTE(x, Shift), ((x) >> Shift) & 0xFF for
// Shift 24, 16 and 8.
// No include guard: meant to be included more than once.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "norvane/components/blowfish_tables.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/secure_wipe.h"

#if defined(__GNUC__) && !defined(__clang__)
#define NORVANE_UNROLL _Pragma("GCC unroll 16")
#elif defined(__clang__)
#define NORVANE_UNROLL _Pragma("unroll")
#else
#define NORVANE_UNROLL
#endif

namespace norvane::detail::NORVANE_BF_NAMESPACE {

namespace {

using TBoxes = const uint32_t (*)[256];

// F(x) = ((S1[a] + S2[b]) ^ S3[c]) + S4[d], a to d the bytes of x from the top down.
inline uint32_t F(TBoxes S, uint32_t X) {
  return ((S[0][NORVANE_BF_BYTE(X, 24)] + S[1][NORVANE_BF_BYTE(X, 16)]) ^
          S[2][NORVANE_BF_BYTE(X, 8)]) +
         S[3][X & 0xFF];
}

// N independent blocks through the sixteen rounds, round by round, so that their S-box
// reads overlap. P is read in ascending order (Step +1, enciphering) or descending order
// (Step -1, deciphering). The halves leave swapped, as the last round of the cipher wants.
template <int N, int Step>
inline void Rounds(const uint32_t* P, TBoxes S, uint32_t (&L)[N], uint32_t (&R)[N]) {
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

inline uint64_t Load64BE(const uint8_t* p) {
  return (uint64_t{Load32BE(p)} << 32) | Load32BE(p + 4);
}

inline void Store64BE(uint8_t* p, uint64_t v) {
  Store32BE(p, static_cast<uint32_t>(v >> 32));
  Store32BE(p + 4, static_cast<uint32_t>(v));
}

// Blocks in flight in the parallel loops: enough to cover the latency of a round's S-box
// reads with the reads of the other blocks.
constexpr int kLanes = 6;

template <int Step>
void CryptBlocks(const uint32_t* P, TBoxes S, const uint8_t* In, uint8_t* Out, size_t Blocks) {
  for (; Blocks >= kLanes; Blocks -= kLanes, In += 8 * kLanes, Out += 8 * kLanes) {
    uint32_t L[kLanes], R[kLanes];
    NORVANE_UNROLL
    for (int j = 0; j < kLanes; ++j) {
      L[j] = Load32BE(In + 8 * j);
      R[j] = Load32BE(In + 8 * j + 4);
    }
    Rounds<kLanes, Step>(P, S, L, R);
    NORVANE_UNROLL
    for (int j = 0; j < kLanes; ++j) {
      Store32BE(Out + 8 * j, L[j]);
      Store32BE(Out + 8 * j + 4, R[j]);
    }
  }
  for (; Blocks > 0; --Blocks, In += 8, Out += 8) {
    uint32_t L[1] = {Load32BE(In)}, R[1] = {Load32BE(In + 4)};
    Rounds<1, Step>(P, S, L, R);
    Store32BE(Out, L[0]);
    Store32BE(Out + 4, R[0]);
  }
}

}  // namespace

void EncryptBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256], const uint8_t* In,
                   uint8_t* Out, size_t Blocks) {
  CryptBlocks<+1>(PArray, SubstBoxes, In, Out, Blocks);
}

void DecryptBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256], const uint8_t* In,
                   uint8_t* Out, size_t Blocks) {
  CryptBlocks<-1>(PArray, SubstBoxes, In, Out, Blocks);
}

void EncryptCbcBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                      const uint8_t* In, uint8_t* Out, size_t Blocks, uint8_t Chain[8]) {
  uint32_t L[1] = {Load32BE(Chain)}, R[1] = {Load32BE(Chain + 4)};
  for (; Blocks > 0; --Blocks, In += 8, Out += 8) {
    L[0] ^= Load32BE(In);
    R[0] ^= Load32BE(In + 4);
    Rounds<1, +1>(PArray, SubstBoxes, L, R);
    Store32BE(Out, L[0]);
    Store32BE(Out + 4, R[0]);
  }
  Store32BE(Chain, L[0]);
  Store32BE(Chain + 4, R[0]);
}

void DecryptCbcBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                      const uint8_t* In, uint8_t* Out, size_t Blocks, uint8_t Chain[8]) {
  uint32_t PrevL = Load32BE(Chain), PrevR = Load32BE(Chain + 4);
  for (; Blocks >= kLanes; Blocks -= kLanes, In += 8 * kLanes, Out += 8 * kLanes) {
    // The ciphertext is read in full before anything is written, so In may be Out.
    uint32_t CL[kLanes], CR[kLanes], L[kLanes], R[kLanes];
    NORVANE_UNROLL
    for (int j = 0; j < kLanes; ++j) {
      L[j] = CL[j] = Load32BE(In + 8 * j);
      R[j] = CR[j] = Load32BE(In + 8 * j + 4);
    }
    Rounds<kLanes, -1>(PArray, SubstBoxes, L, R);
    Store32BE(Out, L[0] ^ PrevL);
    Store32BE(Out + 4, R[0] ^ PrevR);
    NORVANE_UNROLL
    for (int j = 1; j < kLanes; ++j) {
      Store32BE(Out + 8 * j, L[j] ^ CL[j - 1]);
      Store32BE(Out + 8 * j + 4, R[j] ^ CR[j - 1]);
    }
    PrevL = CL[kLanes - 1];
    PrevR = CR[kLanes - 1];
  }
  for (; Blocks > 0; --Blocks, In += 8, Out += 8) {
    const uint32_t CL = Load32BE(In), CR = Load32BE(In + 4);
    uint32_t L[1] = {CL}, R[1] = {CR};
    Rounds<1, -1>(PArray, SubstBoxes, L, R);
    Store32BE(Out, L[0] ^ PrevL);
    Store32BE(Out + 4, R[0] ^ PrevR);
    PrevL = CL;
    PrevR = CR;
  }
  Store32BE(Chain, PrevL);
  Store32BE(Chain + 4, PrevR);
}

void EncryptCfb8(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256], const uint8_t* In,
                 uint8_t* Out, size_t Size, uint8_t Chain[8]) {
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

void DecryptCfb8(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256], const uint8_t* In,
                 uint8_t* Out, size_t Size, uint8_t Chain[8]) {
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

void ExpandKey(const uint8_t* Key, int32_t KeyBytes, uint32_t PArray[18],
               uint32_t SubstBoxes[4][256]) {
  std::memcpy(SubstBoxes, BlowfishInitialSBoxes, sizeof BlowfishInitialSBoxes);
  // The key repeated to 72 bytes, then read as eighteen big-endian words.
  uint8_t Cyclic[72];
  for (int i = 0; i < 72; ++i) Cyclic[i] = Key[i % KeyBytes];
  for (int i = 0; i < 18; ++i) PArray[i] = BlowfishInitialPArray[i] ^ Load32BE(Cyclic + 4 * i);
  SecureWipe(Cyclic, sizeof Cyclic, 0);

  uint32_t L[1] = {0}, R[1] = {0};
  for (int i = 0; i < 18; i += 2) {
    Rounds<1, +1>(PArray, SubstBoxes, L, R);
    PArray[i] = L[0];
    PArray[i + 1] = R[0];
  }
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 256; i += 2) {
      Rounds<1, +1>(PArray, SubstBoxes, L, R);
      SubstBoxes[b][i] = L[0];
      SubstBoxes[b][i + 1] = R[0];
    }
  }
}

}  // namespace norvane::detail::NORVANE_BF_NAMESPACE

#undef NORVANE_UNROLL
