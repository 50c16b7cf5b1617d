#include "norvane/components/blowfish_kernels.h"

#include <algorithm>
#include <chrono>

#include "norvane/components/blowfish_tables.h"
#include "norvane/host/cpu_features.h"

// The baseline instance of the routines.
#define NORVANE_BF_NAMESPACE generic
#define NORVANE_BF_BYTE(x, Shift) (((x) >> (Shift)) & 0xFF)
#include "norvane/components/blowfish_kernels_impl.h"
#undef NORVANE_BF_BYTE
#undef NORVANE_BF_NAMESPACE

namespace norvane::detail {

bool BlowfishBmiMeasuredFaster() {
  // BEXTR is one micro-op on some processors and two on others, so the feature bits alone
  // do not say which instance is faster. 256 blocks take a few microseconds; the best of
  // sixteen alternating runs of each is compared (the best run is the one least disturbed
  // by other work on the machine), about 0.2 ms once per process.
  static const bool Faster = [] {
    if ((CpuId().Detected & (cfBMI1 | cfBMI2)) != (cfBMI1 | cfBMI2)) return false;
    using TClock = std::chrono::steady_clock;
    using TRun =
        void (*)(const uint32_t*, const uint32_t(*)[256], const uint8_t*, uint8_t*, size_t);
    // Called through volatile pointers, so that the runs cannot be inlined and dropped.
    TRun volatile Runs[2] = {&generic::EncryptBlocks, &bmi::EncryptBlocks};
    constexpr size_t kBlocks = 256;
    uint8_t Buffer[8 * kBlocks] = {};
    TClock::duration Best[2] = {TClock::duration::max(), TClock::duration::max()};
    for (int Trial = 0; Trial < 16; ++Trial) {
      for (int k = 0; k < 2; ++k) {
        const TClock::time_point Start = TClock::now();
        Runs[k](BlowfishInitialPArray, BlowfishInitialSBoxes, Buffer, Buffer, kBlocks);
        Best[k] = std::min(Best[k], TClock::now() - Start);
      }
    }
    return Best[1] < Best[0];
  }();
  return Faster;
}

bool BlowfishUsesBmi() {
  return CpuHas(cfBMI1 | cfBMI2) && BlowfishBmiMeasuredFaster();
}

#define NORVANE_BF_DISPATCH(Name, ...) \
  (BlowfishUsesBmi() ? bmi::Name(__VA_ARGS__) : generic::Name(__VA_ARGS__))

void BlowfishEncryptBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                           const uint8_t* In, uint8_t* Out, size_t Blocks) {
  NORVANE_BF_DISPATCH(EncryptBlocks, PArray, SubstBoxes, In, Out, Blocks);
}

void BlowfishDecryptBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                           const uint8_t* In, uint8_t* Out, size_t Blocks) {
  NORVANE_BF_DISPATCH(DecryptBlocks, PArray, SubstBoxes, In, Out, Blocks);
}

void BlowfishEncryptCbcBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                              const uint8_t* In, uint8_t* Out, size_t Blocks, uint8_t Chain[8]) {
  NORVANE_BF_DISPATCH(EncryptCbcBlocks, PArray, SubstBoxes, In, Out, Blocks, Chain);
}

void BlowfishDecryptCbcBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                              const uint8_t* In, uint8_t* Out, size_t Blocks, uint8_t Chain[8]) {
  NORVANE_BF_DISPATCH(DecryptCbcBlocks, PArray, SubstBoxes, In, Out, Blocks, Chain);
}

void BlowfishEncryptCfb8(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                         const uint8_t* In, uint8_t* Out, size_t Size, uint8_t Chain[8]) {
  NORVANE_BF_DISPATCH(EncryptCfb8, PArray, SubstBoxes, In, Out, Size, Chain);
}

void BlowfishDecryptCfb8(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                         const uint8_t* In, uint8_t* Out, size_t Size, uint8_t Chain[8]) {
  NORVANE_BF_DISPATCH(DecryptCfb8, PArray, SubstBoxes, In, Out, Size, Chain);
}

void BlowfishExpandKey(const uint8_t* Key, int32_t KeyBytes, uint32_t PArray[18],
                       uint32_t SubstBoxes[4][256]) {
  NORVANE_BF_DISPATCH(ExpandKey, Key, KeyBytes, PArray, SubstBoxes);
}

#undef NORVANE_BF_DISPATCH

}  // namespace norvane::detail
