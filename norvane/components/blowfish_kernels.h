// Blowfish's block function over a P-array and four S-boxes, as in the published description
// of the cipher: one block or many (several independent blocks in flight for ECB both ways,
// CBC deciphering and the keystream of 8-bit CFB deciphering), the serial modes with the
// chaining value kept in registers, and the key expansion. Every routine runs the one set of
// rounds of blowfish_kernels_impl.h. Internal to the library and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::detail {

// Blocks whole 8-byte blocks from In to Out (the same buffer, or buffers that do not
// overlap): sixteen Feistel rounds with PArray[0..17] in ascending (Encrypt) or descending
// (Decrypt) order. The halves of a block are big-endian words. The input of each block is
// read completely before its output is written.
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

// The published key expansion: the initial tables, the key (KeyBytes of 1 to 56 bytes,
// used cyclically) mixed into the P-array, then 521 encipherings of a chained block that
// replace the P-array and the S-boxes in pairs.
void BlowfishExpandKey(const uint8_t* Key, int32_t KeyBytes, uint32_t PArray[18],
                       uint32_t SubstBoxes[4][256]);

// True when the routines above currently run on the BMI instance: the CPU has BMI1 and
// BMI2, neither is restricted (CpuFeatures), and that instance measured faster than the
// baseline one when first asked (BmiMeasuredFaster).
bool BlowfishUsesBmi();
// The first-use measurement: each instance enciphers the same 256 blocks sixteen times in
// turn and the fastest run of each is compared. Taken once per process, when the CPU has
// BMI1 and BMI2; false elsewhere.
bool BlowfishBmiMeasuredFaster();

// The two instances of the routines, which the functions above choose between. Where the
// BMI instance is not compiled for BMI (not x86, or another compiler) it is a second
// baseline build that is never chosen.
#define NORVANE_BF_DECLARE(NS)                                                              \
  namespace NS {                                                                            \
  void EncryptBlocks(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,     \
                     uint8_t* Out, size_t Blocks);                                          \
  void DecryptBlocks(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,     \
                     uint8_t* Out, size_t Blocks);                                          \
  void EncryptCbcBlocks(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,  \
                        uint8_t* Out, size_t Blocks, uint8_t Chain[8]);                     \
  void DecryptCbcBlocks(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,  \
                        uint8_t* Out, size_t Blocks, uint8_t Chain[8]);                     \
  void EncryptCfb8(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,       \
                   uint8_t* Out, size_t Size, uint8_t Chain[8]);                            \
  void DecryptCfb8(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,       \
                   uint8_t* Out, size_t Size, uint8_t Chain[8]);                            \
  void ExpandKey(const uint8_t* Key, int32_t KeyBytes, uint32_t P[18], uint32_t S[4][256]); \
  }
NORVANE_BF_DECLARE(generic)
NORVANE_BF_DECLARE(bmi)
#undef NORVANE_BF_DECLARE

}  // namespace norvane::detail
