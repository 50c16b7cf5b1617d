// The own cipher's implementations of the multi-block runs and the choice between them.
#include "norvane/core/vesk_kernels.h"

#include "norvane/host/cpu_features.h"
#include "norvane/host/kernel_choice.h"

namespace norvane::detail {

namespace {

constexpr TVeskKernels kLanes = {VeskLanesEncipher, VeskLanesDecipher};
#if defined(NORVANE_VESK_AVX2)
constexpr TVeskKernels kGathers = {VeskGathersEncipher, VeskGathersDecipher};
#endif
#if defined(NORVANE_VESK_AVX512)
constexpr TVeskKernels kGathers512 = {VeskGathers512Encipher, VeskGathers512Decipher};
#endif

constexpr TKernelOption kOptions[] = {
    {&kLanes, "scalar-lanes", 0},
#if defined(NORVANE_VESK_AVX2)
    {&kGathers, "avx2-gathers", cfAVX2},
#endif
#if defined(NORVANE_VESK_AVX512)
    {&kGathers512, "avx512-gathers", cfAVX2 | cfAVX512},
#endif
};

// The factor f and its inverse modulo 65537, for the measurement's rounds.
constexpr uint32_t InverseOf(uint32_t f) {
  uint64_t Result = 1, Base = f;
  for (uint32_t e = 65535; e != 0; e >>= 1) {  // f^(p - 2)
    if (e & 1) Result = Result * Base % 65537;
    Base = Base * Base % 65537;
  }
  return static_cast<uint32_t>(Result);
}

constexpr TDecodedRound Round(uint8_t XOffset, uint8_t YOffset, uint8_t Iterations, uint32_t f) {
  return {static_cast<uint16_t>(XOffset << 8), YOffset, Iterations, f, InverseOf(f)};
}

// Sixteen rounds whose counts sum to 24, about the mean of the keys the schedule makes
// (the cost of a run grows with the reads that the counts ask for).
constexpr TDecodedRound kTrialRounds[16] = {
    Round(17, 3, 1, 5),     Round(201, 77, 2, 33), Round(90, 140, 0, 12),  Round(3, 250, 3, 64),
    Round(128, 9, 1, 47),   Round(66, 31, 2, 2),   Round(250, 200, 1, 19), Round(11, 111, 2, 58),
    Round(45, 6, 0, 23),    Round(178, 99, 3, 41), Round(7, 13, 1, 9),     Round(222, 54, 2, 60),
    Round(101, 180, 1, 27), Round(34, 72, 2, 51),  Round(160, 240, 1, 14), Round(88, 1, 2, 36)};

// Four groups of the AVX2 runs, a few microseconds on either path.
void Trial(const void* Table) {
  constexpr size_t kBlocks = 4 * WideGroupBlocks;
  uint8_t Buffer[8 * kBlocks];
  for (size_t i = 0; i < sizeof Buffer; ++i) Buffer[i] = static_cast<uint8_t>(i * 167 + 13);
  static_cast<const TVeskKernels*>(Table)->EncipherBlocks(kTrialRounds, Buffer, Buffer, kBlocks);
}

// Measured: the gathers are slower than the scalar lanes on some processors that have AVX2
// (family 17h) and faster on others, so the features alone cannot tell.
constinit TKernelChoice gChoice{"vesk", kOptions, sizeof kOptions / sizeof kOptions[0], Trial};
constinit TKernels<TVeskKernels> gKernels{gChoice};
const TKernelRegistration gRegistration{gChoice};

}  // namespace

TKernelChoice& VeskKernelChoice() {
  return gChoice;
}

const TVeskKernels& VeskKernels() {
  return gKernels();
}

}  // namespace norvane::detail
