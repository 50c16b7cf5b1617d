#include "norvane/components/sha1_blocks.h"

#include <cstring>

#include "norvane/components/rotations.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/cpu_features.h"
#include "norvane/host/kernel_choice.h"
#include "norvane/host/secure_wipe.h"

namespace norvane::detail {

namespace {

// Schedule word t (t >= 16) in a ring of sixteen, computed where the step needs it.
inline uint32_t Expand(uint32_t W[16], int t) {
  // The indices are t-3, t-8, t-14 and t-16 modulo 16. For t = 16 they are slots 13, 8, 2 and 0,
  // and the result replaces slot 0, whose old word no later step needs. Each t must therefore be
  // expanded exactly once, in rising order.
  const uint32_t V = Rotl32(W[(t + 13) & 15] ^ W[(t + 8) & 15] ^ W[(t + 2) & 15] ^ W[t & 15], 1);
  W[t & 15] = V;
  return V;
}

}  // namespace

// One step: E += rol(A,5) + f(B,C,D) + K + W; B = rol(B,30). The five names rotate from
// step to step instead of the values, so no moves are needed.
#define NORVANE_SHA1_STEP(F, K, A, B, C, D, E, Wt) \
  do {                                             \
    E += Rotl32(A, 5) + (F) + (K) + (Wt);          \
    B = Rotl32(B, 30);                             \
  } while (0)
// Takes the bit of C where B is 1 and of D where B is 0, without a complement of B.
#define NORVANE_SHA1_CH(B, C, D) ((((C) ^ (D)) & (B)) ^ (D))
#define NORVANE_SHA1_PARITY(B, C, D) ((B) ^ (C) ^ (D))
#define NORVANE_SHA1_MAJ(B, C, D) (((B) & (C)) | (((B) | (C)) & (D)))

// After five steps the names are back in their starting places, so groups can follow one another.
// W0 to W4 may have side effects: the step macro uses each exactly once, in order.
#define NORVANE_SHA1_FIVE(F, K, W0, W1, W2, W3, W4)    \
  NORVANE_SHA1_STEP(F(b, c, d), K, a, b, c, d, e, W0); \
  NORVANE_SHA1_STEP(F(a, b, c), K, e, a, b, c, d, W1); \
  NORVANE_SHA1_STEP(F(e, a, b), K, d, e, a, b, c, W2); \
  NORVANE_SHA1_STEP(F(d, e, a), K, c, d, e, a, b, W3); \
  NORVANE_SHA1_STEP(F(c, d, e), K, b, c, d, e, a, W4)

// Stores each word in the ring as well as using it, because Expand reads them later.
#define NORVANE_SHA1_LOAD5(t)                                                           \
  NORVANE_SHA1_FIVE(                                                                    \
      NORVANE_SHA1_CH, 0x5A827999u, W[t] = Load32BE(Data + 4 * (t)),                    \
      W[t + 1] = Load32BE(Data + 4 * (t + 1)), W[t + 2] = Load32BE(Data + 4 * (t + 2)), \
      W[t + 3] = Load32BE(Data + 4 * (t + 3)), W[t + 4] = Load32BE(Data + 4 * (t + 4)))
#define NORVANE_SHA1_EXP5(F, K, t)                                                            \
  NORVANE_SHA1_FIVE(F, K, Expand(W, t), Expand(W, t + 1), Expand(W, t + 2), Expand(W, t + 3), \
                    Expand(W, t + 4))

void Sha1CompressBlocksPortable(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks) {
  uint32_t W[16];
  uint32_t H0 = ChainWords[0], H1 = ChainWords[1], H2 = ChainWords[2], H3 = ChainWords[3],
           H4 = ChainWords[4];
  for (; Blocks > 0; --Blocks, Data += 64) {
    uint32_t a = H0, b = H1, c = H2, d = H3, e = H4;
    NORVANE_SHA1_LOAD5(0);
    NORVANE_SHA1_LOAD5(5);
    NORVANE_SHA1_LOAD5(10);
    // Step 15 loads the last word; step 16 on uses the expanded schedule.
    NORVANE_SHA1_STEP(NORVANE_SHA1_CH(b, c, d), 0x5A827999u, a, b, c, d, e,
                      W[15] = Load32BE(Data + 60));
    // Steps 16 to 19 keep the first function and constant but take expanded words. With step 15
    // they make five, so a to e are back in place for step 20.
    NORVANE_SHA1_STEP(NORVANE_SHA1_CH(a, b, c), 0x5A827999u, e, a, b, c, d, Expand(W, 16));
    NORVANE_SHA1_STEP(NORVANE_SHA1_CH(e, a, b), 0x5A827999u, d, e, a, b, c, Expand(W, 17));
    NORVANE_SHA1_STEP(NORVANE_SHA1_CH(d, e, a), 0x5A827999u, c, d, e, a, b, Expand(W, 18));
    NORVANE_SHA1_STEP(NORVANE_SHA1_CH(c, d, e), 0x5A827999u, b, c, d, e, a, Expand(W, 19));
    NORVANE_SHA1_EXP5(NORVANE_SHA1_PARITY, 0x6ED9EBA1u, 20);
    NORVANE_SHA1_EXP5(NORVANE_SHA1_PARITY, 0x6ED9EBA1u, 25);
    NORVANE_SHA1_EXP5(NORVANE_SHA1_PARITY, 0x6ED9EBA1u, 30);
    NORVANE_SHA1_EXP5(NORVANE_SHA1_PARITY, 0x6ED9EBA1u, 35);
    NORVANE_SHA1_EXP5(NORVANE_SHA1_MAJ, 0x8F1BBCDCu, 40);
    NORVANE_SHA1_EXP5(NORVANE_SHA1_MAJ, 0x8F1BBCDCu, 45);
    NORVANE_SHA1_EXP5(NORVANE_SHA1_MAJ, 0x8F1BBCDCu, 50);
    NORVANE_SHA1_EXP5(NORVANE_SHA1_MAJ, 0x8F1BBCDCu, 55);
    NORVANE_SHA1_EXP5(NORVANE_SHA1_PARITY, 0xCA62C1D6u, 60);
    NORVANE_SHA1_EXP5(NORVANE_SHA1_PARITY, 0xCA62C1D6u, 65);
    NORVANE_SHA1_EXP5(NORVANE_SHA1_PARITY, 0xCA62C1D6u, 70);
    NORVANE_SHA1_EXP5(NORVANE_SHA1_PARITY, 0xCA62C1D6u, 75);
    // The working values began as copies of H0 to H4; adding them back modulo 2^32 gives the next
    // block's input.
    H0 += a;
    H1 += b;
    H2 += c;
    H3 += d;
    H4 += e;
  }
  ChainWords[0] = H0;
  ChainWords[1] = H1;
  ChainWords[2] = H2;
  ChainWords[3] = H3;
  ChainWords[4] = H4;
  SecureWipe(W, sizeof W, 0);
}

#undef NORVANE_SHA1_EXP5
#undef NORVANE_SHA1_LOAD5
#undef NORVANE_SHA1_FIVE
#undef NORVANE_SHA1_MAJ
#undef NORVANE_SHA1_PARITY
#undef NORVANE_SHA1_CH
#undef NORVANE_SHA1_STEP

namespace {

// The padding of a message's end, over a routine Compress(ChainWords, Data, Blocks).
template <class TCompress>
void PadAndCompress(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                    TCompress Compress) {
  Buffer[Fill] = 0x80;
  if (Fill >= 56) {
    // No room for the count: this block ends with zeros, the next holds the count.
    Compress(ChainWords, Buffer, 1);
    std::memset(Buffer, 0, 64);
  }
  Store32BE(Buffer + 56, static_cast<uint32_t>(Bits >> 32));
  Store32BE(Buffer + 60, static_cast<uint32_t>(Bits));
  Compress(ChainWords, Buffer, 1);
}

void StoreDigest(const uint32_t ChainWords[5], uint8_t Digest[20]) {
  for (int i = 0; i < 5; ++i) Store32BE(Digest + 4 * i, ChainWords[i]);
}

}  // namespace

void Sha1CompressLastPortable(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill,
                              uint64_t Bits) {
  PadAndCompress(ChainWords, Buffer, Fill, Bits, Sha1CompressBlocksPortable);
}

void Sha1FinishPortable(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                        uint8_t Digest[20]) {
  Sha1CompressLastPortable(ChainWords, Buffer, Fill, Bits);
  StoreDigest(ChainWords, Digest);
}

#if defined(NORVANE_SHA1_SSSE3) || defined(NORVANE_SHA1_AVX2)
namespace {

// The table of a vector-schedule routine: the schedule lives in this frame, and what the
// routine wrote of it is wiped here, once per call.
using TScheduleRun = size_t (*)(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks,
                                uint32_t* Schedule);

using TScheduleLast = size_t (*)(uint32_t ChainWords[5], const uint8_t Buffer[64], uint32_t Fill,
                                 uint64_t Bits, uint32_t* Schedule);

template <TScheduleRun Run, TScheduleLast Last>
struct TScheduleKernels {
  static void CompressBlocks(uint32_t ChainWords[5], const uint8_t* Data, size_t Blocks) {
    alignas(32) uint32_t Schedule[Sha1ScheduleWords];
    const size_t Used = Run(ChainWords, Data, Blocks, Schedule);
    SecureWipe(Schedule, Used * sizeof Schedule[0], 0);
  }
  static void CompressLast(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill,
                           uint64_t Bits) {
    alignas(32) uint32_t Schedule[Sha1ScheduleWords];
    const size_t Used = Last(ChainWords, Buffer, Fill, Bits, Schedule);
    SecureWipe(Schedule, Used * sizeof Schedule[0], 0);
  }
  static void Finish(uint32_t ChainWords[5], uint8_t Buffer[64], uint32_t Fill, uint64_t Bits,
                     uint8_t Digest[20]) {
    CompressLast(ChainWords, Buffer, Fill, Bits);
    StoreDigest(ChainWords, Digest);
  }
  static constexpr TSha1Kernels Table = {CompressBlocks, CompressLast, Finish};
};

}  // namespace
#endif

namespace {

constexpr TSha1Kernels kPortable = {Sha1CompressBlocksPortable, Sha1CompressLastPortable,
                                    Sha1FinishPortable};
#if defined(NORVANE_SHA1_SHANI)
constexpr TSha1Kernels kShaNi = {Sha1CompressBlocksShaNi, Sha1CompressLastShaNi, Sha1FinishShaNi};
#endif
#if defined(NORVANE_SHA1_ARMV8)
constexpr TSha1Kernels kArmv8 = {Sha1CompressBlocksArmv8, Sha1CompressLastArmv8, Sha1FinishArmv8};
#endif

// The two-block AVX2 schedule measured 4 to 10 % slower than the one-block SSSE3 one on the
// processors tried, so it stands before it: taken only when named (NORVANE_CPU_PATH,
// SetCpuPath).
constexpr TKernelOption kOptions[] = {
    {&kPortable, "portable", 0},
#if defined(NORVANE_SHA1_AVX2) && defined(NORVANE_SHA1_SSSE3)
    {&TScheduleKernels<Sha1ScheduleBlocksAvx2, Sha1ScheduleLastSsse3>::Table, "avx2",
     cfAVX2 | cfSSSE3},
#endif
#if defined(NORVANE_SHA1_SSSE3)
    {&TScheduleKernels<Sha1ScheduleBlocksSsse3, Sha1ScheduleLastSsse3>::Table, "ssse3", cfSSSE3},
#endif
#if defined(NORVANE_SHA1_SHANI)
    {&kShaNi, "sha-ni", cfSHA | cfSSSE3 | cfSSE41},
#endif
#if defined(NORVANE_SHA1_ARMV8)
    {&kArmv8, "armv8-sha1", cfARMSHA1},
#endif
};

// No measurement: the SHA extensions and the SSSE3 schedule were never slower than the
// portable code on any processor measured, so the features decide; the table lists the
// paths from the least to the most preferred.
constinit TKernelChoice gChoice{"sha1", kOptions, sizeof kOptions / sizeof kOptions[0], nullptr};
constinit TKernels<TSha1Kernels> gKernels{gChoice};
const TKernelRegistration gRegistration{gChoice};

}  // namespace

TKernelChoice& Sha1KernelChoice() {
  return gChoice;
}

const TSha1Kernels& Sha1Kernels() {
  return gKernels();
}

}  // namespace norvane::detail
