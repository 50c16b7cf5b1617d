// Blowfish's generic routines, the key expansion, and the choice of the bulk routines.
#include "norvane/components/blowfish_kernels.h"

#include <cstring>

#include "norvane/components/blowfish_rounds.h"
#include "norvane/components/blowfish_tables.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/cpu_features.h"
#include "norvane/host/kernel_choice.h"
#include "norvane/host/secure_wipe.h"

namespace norvane::detail {

#if defined(NORVANE_BLOWFISH_BMI)
extern const TBlowfishKernels kBlowfishBmi;  // blowfish_kernels_bmi.cpp
#endif

namespace {

struct TShiftMask {
  static uint32_t Get(uint32_t x, int Shift) { return (x >> Shift) & 0xFF; }
};
using TGeneric = TBlowfishRounds<TShiftMask>;

constexpr TBlowfishKernels kGeneric = {TGeneric::EncryptBlocks,    TGeneric::DecryptBlocks,
                                       TGeneric::EncryptCbcBlocks, TGeneric::DecryptCbcBlocks,
                                       TGeneric::EncryptCfb8,      TGeneric::DecryptCfb8};

constexpr TKernelOption kOptions[] = {
    {&kGeneric, "generic", 0},
#if defined(NORVANE_BLOWFISH_BMI)
    {&kBlowfishBmi, "bmi", cfBMI1 | cfBMI2},
#endif
};

// No measurement: the BMI build was never slower than the generic one on any processor
// measured where BMI1 and BMI2 are present (3 to 10 % faster in CBC and CFB8 enciphering,
// within the noise in the parallel loops), so the features decide.
constinit TKernelChoice gChoice{"blowfish", kOptions, sizeof kOptions / sizeof kOptions[0],
                                nullptr};
constinit TKernels<TBlowfishKernels> gKernels{gChoice};
const TKernelRegistration gRegistration{gChoice};

}  // namespace

TKernelChoice& BlowfishKernelChoice() {
  return gChoice;
}

const TBlowfishKernels& BlowfishKernels() {
  return gKernels();
}

void BlowfishExpandKey(const uint8_t* Key, int32_t KeyBytes, uint32_t PArray[18],
                       uint32_t SubstBoxes[4][256]) {
  std::memcpy(SubstBoxes, BlowfishInitialSBoxes, sizeof BlowfishInitialSBoxes);
  // The key repeated to 72 bytes, then read as eighteen big-endian words.
  uint8_t Cyclic[72];
  for (int i = 0; i < 72; ++i) Cyclic[i] = Key[i % KeyBytes];
  for (int i = 0; i < 18; ++i) PArray[i] = BlowfishInitialPArray[i] ^ Load32BE(Cyclic + 4 * i);
  SecureWipe(Cyclic, sizeof Cyclic, 0);

  uint32_t L[1] = {0}, R[1] = {0};
  for (int i = 0; i < 18; i += 2) {
    TGeneric::Rounds<1, +1>(PArray, SubstBoxes, L, R);
    PArray[i] = L[0];
    PArray[i + 1] = R[0];
  }
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 256; i += 2) {
      TGeneric::Rounds<1, +1>(PArray, SubstBoxes, L, R);
      SubstBoxes[b][i] = L[0];
      SubstBoxes[b][i + 1] = R[0];
    }
  }
}

}  // namespace norvane::detail
