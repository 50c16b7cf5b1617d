// SHA-1's compression with the message schedule in vector registers and the rounds in scalar
// ones: the schedule of one block (SSSE3) or of two side by side (AVX2, one block per
// 128-bit half) is computed one (SSSE3) or two (AVX2) groups of four words ahead of the
// rounds and stored, with the round constant added, to a small array that the rounds read
// one word per step. The vector work runs on other execution units than the rounds, so the
// schedule costs the rounds little. Written once, as a template over the vector unit's
// operations (TVec), and instantiated by each kernel file (sha1_blocks_ssse3.cpp,
// sha1_blocks_avx2.cpp) with a type of its own file, so every instance has internal linkage
// and nothing built for one instruction set is shared with another. Includes no intrinsics
// itself.
//
// TVec provides: T (the vector type); Blocks (1 or 2: blocks per vector, four words of each,
// block b in 128-bit half b); Load(const uint8_t* p), the sixteen bytes at p as four
// big-endian words (and, for two blocks, those at p + 64 in the upper half); Xor(T, T),
// Or(T, T), Add(T, T); Shl<N>(T) and Shr<N>(T) of each 32-bit word; Next(T), each half's
// words 1 to 3 moved to 0 to 2 and a zero in 3; FirstToLast(T), each half's word 0 in word 3
// and zeros elsewhere; Join(T Hi, T Lo), each half's words 2 and 3 of Lo followed by words 0
// and 1 of Hi; Constant(const uint32_t* p), the vector of the words at p (aligned to 32);
// Store(uint32_t* p, T), 4 * Blocks words to p.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace norvane::detail {

template <class TVec>
struct TSha1VectorRounds {
  using T = typename TVec::T;
  static constexpr int Blocks = TVec::Blocks;
  // The words of schedule one call of Compress writes: W[t] + K for 80 steps of each block;
  // group g (steps 4g to 4g + 3) of block b is at 4 * (Blocks * g + b).
  static constexpr size_t ScheduleWords = 80 * Blocks;

  // Each constant in every word of a vector, read from memory by the addition instead of
  // being broadcast in the rounds' integer registers.
  struct alignas(32) TConstants {
    uint32_t Words[4][8];
  };
  static constexpr TConstants kVectorConstant = {{
      {0x5A827999u, 0x5A827999u, 0x5A827999u, 0x5A827999u, 0x5A827999u, 0x5A827999u, 0x5A827999u,
       0x5A827999u},
      {0x6ED9EBA1u, 0x6ED9EBA1u, 0x6ED9EBA1u, 0x6ED9EBA1u, 0x6ED9EBA1u, 0x6ED9EBA1u, 0x6ED9EBA1u,
       0x6ED9EBA1u},
      {0x8F1BBCDCu, 0x8F1BBCDCu, 0x8F1BBCDCu, 0x8F1BBCDCu, 0x8F1BBCDCu, 0x8F1BBCDCu, 0x8F1BBCDCu,
       0x8F1BBCDCu},
      {0xCA62C1D6u, 0xCA62C1D6u, 0xCA62C1D6u, 0xCA62C1D6u, 0xCA62C1D6u, 0xCA62C1D6u, 0xCA62C1D6u,
       0xCA62C1D6u},
  }};

  static uint32_t Rol(uint32_t X, int N) { return (X << N) | (X >> (32 - N)); }

  static void Publish(uint32_t* Wk, T Words, int K) {
    TVec::Store(Wk, TVec::Add(Words, TVec::Constant(kVectorConstant.Words[K])));
  }

  template <int N>
  static T Rol(T X) {
    return TVec::Or(TVec::template Shl<N>(X), TVec::template Shr<32 - N>(X));
  }

  // Schedule group G (4 to 19) into X[G % 8] from the eight groups before it, and its words
  // plus the round constant to the schedule array. Groups 4 to 7 use the recurrence itself,
  // W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]), where the fourth word needs the first
  // of the same group: it is computed without it and then takes rol2 of the first word's
  // sum, as rol1 is linear. From group 8 on, W[t] = rol2(W[t-6] ^ W[t-16] ^ W[t-28] ^
  // W[t-32]) (the recurrence applied to itself) needs no word of its own group.
  template <int G>
  static void Schedule(T (&X)[8], uint32_t* Wk) {
    T Out;
    if constexpr (G < 8) {
      const T Sum = TVec::Xor(TVec::Xor(X[(G - 4) % 8], TVec::Join(X[(G - 3) % 8], X[(G - 4) % 8])),
                              TVec::Xor(X[(G - 2) % 8], TVec::Next(X[(G - 1) % 8])));
      Out = TVec::Xor(Rol<1>(Sum), Rol<2>(TVec::FirstToLast(Sum)));
    } else {
      Out = Rol<2>(TVec::Xor(TVec::Xor(TVec::Join(X[(G - 1) % 8], X[(G - 2) % 8]), X[(G - 4) % 8]),
                             TVec::Xor(X[(G - 7) % 8], X[(G - 8) % 8])));
    }
    X[G % 8] = Out;
    Publish(Wk + 4 * Blocks * G, Out, G / 5);
  }

  // Step t on the state S, whose names rotate from step to step instead of the values: role
  // r (A = 0 ... E = 4) is S[(r - t) mod 5]. E += rol(A, 5) + f(B, C, D) + W[t] + K; B =
  // rol(B, 30); only rol(A, 5) waits for the step before. Of B, C and D, B is the one
  // finished last, so the functions take it last: choice as ((C ^ D) & B) ^ D, and
  // majority as the sum of two parts with no bit in common, C & D, which does not wait for
  // B, and (C ^ D) & B, each added on its own.
  template <int Step>
  static void Round(uint32_t (&S)[5], uint32_t Wk) {
    uint32_t& A = S[(5 - Step % 5) % 5];
    uint32_t& B = S[(6 - Step % 5) % 5];
    uint32_t& C = S[(7 - Step % 5) % 5];
    uint32_t& D = S[(8 - Step % 5) % 5];
    uint32_t& E = S[(9 - Step % 5) % 5];
    E += Wk;
    if constexpr (Step < 20) {
      E += ((C ^ D) & B) ^ D;
    } else if constexpr (Step >= 40 && Step < 60) {
      E += C & D;
      E += (C ^ D) & B;
    } else {
      E += B ^ C ^ D;
    }
    E += Rol(A, 5);
    B = Rol(B, 30);
  }

  // The rounds read their words through a volatile pointer, so that they are loaded from
  // the array: the compiler knows what was stored and would otherwise extract the words
  // from the vector registers, a slow move across the units. The group's four words are
  // read before its first step, which measured faster than a read in each step (a read
  // folded into the addition, with a compiler barrier after the store in place of the
  // volatile pointer, measured 4 % slower).
  template <int G>
  static void Group(uint32_t (&S)[5], const volatile uint32_t* Wk) {
    const uint32_t W0 = Wk[0], W1 = Wk[1], W2 = Wk[2], W3 = Wk[3];
    Round<4 * G>(S, W0);
    Round<4 * G + 1>(S, W1);
    Round<4 * G + 2>(S, W2);
    Round<4 * G + 3>(S, W3);
  }

  // Group G of the first block, with the schedule of group G + kLead computed before it
  // (groups 0 to 3 are the loaded words). On AMD family 1Ah, with the reads above, one
  // group ahead measured 1 to 3 % faster than two for one block, and two faster than three
  // or more; for two blocks, whose groups hold twice the vector work, two ahead measured 1
  // to 2 % faster than one.
  static constexpr int kLead = Blocks == 1 ? 1 : 2;
  template <int G>
  static void FirstGroup(uint32_t (&S)[5], T (&X)[8], uint32_t* Wk) {
    if constexpr (G + kLead < 20 && G + kLead >= 4) Schedule<G + kLead>(X, Wk);
    Group<G>(S, Wk + 4 * Blocks * G);
  }

  // FirstBlock, SecondBlock and CompressWords are inlined into every caller, also where
  // there are several: out of line, the state and the schedule's vectors would live in
  // memory, and every step would wait for a store.
  template <int... G>
  [[gnu::always_inline]] static void FirstBlock(uint32_t (&S)[5], T (&X)[8], uint32_t* Wk,
                                                std::integer_sequence<int, G...>) {
    (FirstGroup<G>(S, X, Wk), ...);
  }

  template <int... G>
  [[gnu::always_inline]] static void SecondBlock(uint32_t (&S)[5], const uint32_t* Wk,
                                                 std::integer_sequence<int, G...>) {
    (Group<G>(S, Wk + 4 * Blocks * G + 4), ...);
  }

  static void AddState(uint32_t (&H)[5], const uint32_t (&S)[5]) {
    // After 80 steps the names are back in place.
    for (int i = 0; i < 5; ++i) H[i] += S[i];
  }

  // Compresses Blocks blocks at Data into H (Blocks of them at once), writing
  // ScheduleWords words of schedule to Wk.
  static void Compress(uint32_t (&H)[5], const uint8_t* Data, uint32_t* Wk) {
    T X[8];
    for (int g = 0; g < 4; ++g) X[g] = TVec::Load(Data + 16 * g);
    CompressWords(H, X, Wk);
  }

  // Compress for blocks whose sixteen words are already in X[0] to X[3] (a padded block
  // built in registers); X[4] to X[7] are written.
  [[gnu::always_inline]] static void CompressWords(uint32_t (&H)[5], T (&X)[8], uint32_t* Wk) {
    for (int g = 0; g < 4; ++g) Publish(Wk + 4 * Blocks * g, X[g], 0);
    uint32_t S[5] = {H[0], H[1], H[2], H[3], H[4]};
    FirstBlock(S, X, Wk, std::make_integer_sequence<int, 20>{});
    AddState(H, S);
    if constexpr (Blocks == 2) {
      for (int i = 0; i < 5; ++i) S[i] = H[i];
      SecondBlock(S, Wk, std::make_integer_sequence<int, 20>{});
      AddState(H, S);
    }
  }
};

}  // namespace norvane::detail
