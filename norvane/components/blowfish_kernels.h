// Blowfish's block function over a P-array and four S-boxes, as in the published description
// of the cipher: many blocks (several independent blocks in flight for ECB both ways, CBC
// deciphering and the keystream of 8-bit CFB deciphering), the serial modes with the chaining
// value kept in registers, and the key expansion. The bulk routines have one table of
// functions per implementation (the generic one; on x86 one built for BMI1 and BMI2), all
// from the one set of rounds of blowfish_rounds.h, and BlowfishKernels() is the table this
// process takes. Internal to the library and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::detail {

// Blocks whole 8-byte blocks from In to Out (the same buffer, or buffers that do not
// overlap): sixteen Feistel rounds with P[0..17] in ascending (Encrypt) or descending
// (Decrypt) order. The halves of a block are big-endian words. The input of each block is
// read completely before its output is written.
using TBlowfishBlocks = void (*)(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,
                                 uint8_t* Out, size_t Blocks);
// CBC over Blocks whole blocks, or 8-bit CFB over Blocks bytes; Chain (8 bytes) is the
// feedback register. In CBC it ends as the last ciphertext block; in CFB8 it is the shift
// register, which ends holding the last eight ciphertext bytes (with the older register
// bytes in front when fewer than eight were ciphered).
using TBlowfishChained = void (*)(const uint32_t P[18], const uint32_t S[4][256], const uint8_t* In,
                                  uint8_t* Out, size_t Blocks, uint8_t Chain[8]);

struct TBlowfishKernels {
  TBlowfishBlocks EncryptBlocks;
  TBlowfishBlocks DecryptBlocks;
  TBlowfishChained EncryptCbcBlocks;
  TBlowfishChained DecryptCbcBlocks;
  TBlowfishChained EncryptCfb8;
  TBlowfishChained DecryptCfb8;
};

// The table this process takes (kernel_choice.h): "generic" by default, "bmi" where the
// processor has BMI1 and BMI2 and the first-use measurement found it faster (BEXTR is one
// micro-op on some processors and two on others, so the feature bits do not say).
const TBlowfishKernels& BlowfishKernels();

// The published key expansion: the initial tables, the key (KeyBytes of 1 to 56 bytes,
// used cyclically) mixed into the P-array, then 521 encipherings of a chained block that
// replace the P-array and the S-boxes in pairs. One implementation: the BMI build measured
// no faster for it.
void BlowfishExpandKey(const uint8_t* Key, int32_t KeyBytes, uint32_t PArray[18],
                       uint32_t SubstBoxes[4][256]);

}  // namespace norvane::detail
