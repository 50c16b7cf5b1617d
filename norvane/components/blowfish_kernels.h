// Blowfish over many blocks at once: the block function of blowfish_block.h run on several
// independent blocks in flight (ECB both ways, CBC deciphering, the keystream of 8-bit CFB
// deciphering), the serial modes with the chaining value kept in registers, and the key
// expansion. The one-block routines of blowfish_block.h stay as the reference.
#pragma once

#include <cstddef>
#include <cstdint>

#include "norvane/export.h"

namespace norvane::detail {

// Blocks whole 8-byte blocks from In to Out (the same buffer, or buffers that do not
// overlap). The halves of a block are big-endian words, as in the published description.
void BlowfishEncryptBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                           const uint8_t* In, uint8_t* Out, size_t Blocks);
void BlowfishDecryptBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                           const uint8_t* In, uint8_t* Out, size_t Blocks);

// CBC over Blocks whole blocks; Chain (8 bytes) is the feedback register, advanced to the
// last ciphertext block.
void BlowfishEncryptCbcBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                              const uint8_t* In, uint8_t* Out, size_t Blocks, uint8_t Chain[8]);
void BlowfishDecryptCbcBlocks(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                              const uint8_t* In, uint8_t* Out, size_t Blocks, uint8_t Chain[8]);

// 8-bit CFB over Size bytes; Chain (8 bytes) is the shift register, which ends holding the
// last eight ciphertext bytes (with the older register bytes in front when Size < 8).
void BlowfishEncryptCfb8(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                         const uint8_t* In, uint8_t* Out, size_t Size, uint8_t Chain[8]);
void BlowfishDecryptCfb8(const uint32_t PArray[18], const uint32_t SubstBoxes[4][256],
                         const uint8_t* In, uint8_t* Out, size_t Size, uint8_t Chain[8]);

// The published key expansion (KeyBytes of 1 to 56, used cyclically), with the block kept
// in registers across the 521 encipherings.
void BlowfishExpandKeyFast(const uint8_t* Key, int32_t KeyBytes, uint32_t PArray[18],
                           uint32_t SubstBoxes[4][256]);

// True when the CPU has BMI1 and BMI2, for which a second instance of the kernels is built
// (blowfish_kernels_x86.cpp); false where that instance is not compiled for them.
bool BlowfishCpuHasBmi();

// The two instances, which the functions above choose between.
#define NORVANE_BF_DECLARE(NS)                                                                  \
  namespace NS {                                                                                \
  void EncryptBlocks(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,         \
                     uint8_t* Out, size_t Blocks);                                              \
  void DecryptBlocks(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,         \
                     uint8_t* Out, size_t Blocks);                                              \
  void EncryptCbcBlocks(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,      \
                        uint8_t* Out, size_t Blocks, uint8_t Chain[8]);                         \
  void DecryptCbcBlocks(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,      \
                        uint8_t* Out, size_t Blocks, uint8_t Chain[8]);                         \
  void EncryptCfb8(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,           \
                   uint8_t* Out, size_t Size, uint8_t Chain[8]);                                \
  void DecryptCfb8(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,           \
                   uint8_t* Out, size_t Size, uint8_t Chain[8]);                                \
  void ExpandKeyFast(const uint8_t* Key, int32_t KeyBytes, uint32_t P[18], uint32_t S[4][256]); \
  }
NORVANE_BF_DECLARE(generic)
NORVANE_BF_DECLARE(bmi)
#undef NORVANE_BF_DECLARE

}  // namespace norvane::detail

namespace norvane::internal {

// Forces the baseline kernels (true) or lets the CPU check choose (false, the default), for
// the whole process, so that tests and benchmarks can run both on any machine.
NORVANE_API void SetBlowfishGenericOnly(bool GenericOnly);
// True when the kernels currently run on the BMI instance.
NORVANE_API bool BlowfishUsesBmi();

// For the tests: the key expansion that Init uses and the straightforward one it replaced.
NORVANE_API void BlowfishExpandKey(const uint8_t* Key, int32_t KeyBytes, uint32_t PArray[18],
                                   uint32_t SubstBoxes[4][256]);
NORVANE_API void BlowfishExpandKeyReference(const uint8_t* Key, int32_t KeyBytes,
                                            uint32_t PArray[18], uint32_t SubstBoxes[4][256]);

}  // namespace norvane::internal
