// Blowfish's routines built for processors with BMI1 and BMI2 (BEXTR takes a byte out of a
// word in one instruction, SHRX shifts without a copy). The build compiles this file alone
// for those instructions (norvane/components/sources.cmake); it runs only where
// BlowfishKernels() took it. The rounds are instantiated with a type of this file, and no
// header with inline functions of the library's is included, so nothing built for BMI here
// can stand in for the baseline build elsewhere.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "norvane/components/blowfish_kernels.h"
#include "norvane/components/blowfish_rounds.h"

namespace norvane::detail {

namespace {

struct TBextr {
#if defined(__x86_64__)
  // The 64-bit form, so that the index needs no zero-extension before the load.
  static size_t Get(uint32_t x, int Shift) {
    return static_cast<size_t>(_bextr_u64(x, static_cast<unsigned>(Shift), 8));
  }
#else
  static uint32_t Get(uint32_t x, int Shift) {
    return _bextr_u32(x, static_cast<unsigned>(Shift), 8);
  }
#endif
};
using TBmi = TBlowfishRounds<TBextr>;

}  // namespace

extern const TBlowfishKernels kBlowfishBmi;
constexpr TBlowfishKernels kBlowfishBmi = {TBmi::EncryptBlocks,    TBmi::DecryptBlocks,
                                           TBmi::EncryptCbcBlocks, TBmi::DecryptCbcBlocks,
                                           TBmi::EncryptCfb8,      TBmi::DecryptCfb8};

}  // namespace norvane::detail
