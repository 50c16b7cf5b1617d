#include "norvane/components/blowfish_kernels.h"

#include <atomic>

#include "norvane/components/blowfish_block.h"

// The baseline instance of the kernels.
#define NORVANE_BF_NAMESPACE generic
#define NORVANE_BF_BYTE(x, Shift) (((x) >> (Shift)) & 0xFF)
#include "norvane/components/blowfish_kernels_impl.h"
#undef NORVANE_BF_BYTE
#undef NORVANE_BF_NAMESPACE

namespace norvane::detail {

namespace {

std::atomic<bool> BlowfishGenericOnlyFlag{false};

// The CPU check runs once; the switch is read on every call.
bool UseBmi() {
  static const bool HasBmi = BlowfishCpuHasBmi();
  return HasBmi && !BlowfishGenericOnlyFlag.load(std::memory_order_relaxed);
}

}  // namespace

#define NORVANE_BF_DISPATCH(Name, ...) \
  (UseBmi() ? bmi::Name(__VA_ARGS__) : generic::Name(__VA_ARGS__))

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

void BlowfishExpandKeyFast(const uint8_t* Key, int32_t KeyBytes, uint32_t PArray[18],
                           uint32_t SubstBoxes[4][256]) {
  NORVANE_BF_DISPATCH(ExpandKeyFast, Key, KeyBytes, PArray, SubstBoxes);
}

#undef NORVANE_BF_DISPATCH

}  // namespace norvane::detail

namespace norvane::internal {

void BlowfishExpandKey(const uint8_t* Key, int32_t KeyBytes, uint32_t PArray[18],
                       uint32_t SubstBoxes[4][256]) {
  detail::BlowfishExpandKeyFast(Key, KeyBytes, PArray, SubstBoxes);
}

void SetBlowfishGenericOnly(bool GenericOnly) {
  detail::BlowfishGenericOnlyFlag.store(GenericOnly, std::memory_order_relaxed);
}

bool BlowfishUsesBmi() {
  return detail::UseBmi();
}

void BlowfishExpandKeyReference(const uint8_t* Key, int32_t KeyBytes, uint32_t PArray[18],
                                uint32_t SubstBoxes[4][256]) {
  detail::BlowfishExpandKey(Key, KeyBytes, PArray, SubstBoxes);
}

}  // namespace norvane::internal
