// TDCP_blowfish: the Blowfish cipher as published in 1993 (64-bit block, 16 rounds, keys of
// 8 to 448 bits in steps of 8) as a block-cipher component. A block's bytes 0 to 3 and 4 to
// 7 are its left and right halves, each big-endian. Blowfish is a legacy cipher (its 64-bit
// block is small for large volumes); it is kept for existing data.
#pragma once

#include <cstdint>

#include "norvane/components/dcp_blockcipher.h"
#include "norvane/export.h"

namespace norvane {

class NORVANE_API TDCP_blowfish : public TDCP_blockcipher {
 public:
  // Algorithm "Blowfish", BlockSize 64, MaxKeySize 448, AlgorithmNumber 5; not initialised.
  explicit TDCP_blowfish(TComponent* AOwner = nullptr);
  // Burns an initialised cipher first.
  ~TDCP_blowfish() override;

  // Burns an initialised cipher, then keys it with Size bits of Key. Size must be 8 to 448
  // and a multiple of 8, otherwise "Blowfish: Invalid key size - <Size>" is raised and the
  // cipher stays not initialised. With a null InitVector the start vector is the all-ones
  // block enciphered under the new key; otherwise its 8 bytes.
  void Init(const void* Key, int32_t Size, const void* InitVector) override;
  // Fills the S-boxes, the P-array and both vectors with 0xFF; not initialised afterwards.
  void Burn() override;
  // Copies StartVector into ChainVector (no state check).
  void Reset() override;

  // The six modes raise "Blowfish: Not initialized" on a cipher that is not initialised and
  // then write nothing. Source and Dest may be the same buffer. A Size of 0 or less writes
  // nothing and leaves ChainVector as it is.
  void EncryptECB(const void* Source, void* Dest) override;
  void DecryptECB(const void* Source, void* Dest) override;
  // ECB over Blocks consecutive blocks, each exactly as EncryptECB (DecryptECB) would do it,
  // with several blocks in flight at once; a Blocks of 0 or less writes nothing.
  void EncryptECBBlocks(const void* Source, void* Dest, int32_t Blocks);
  void DecryptECBBlocks(const void* Source, void* Dest, int32_t Blocks);
  // Whole blocks are chained through ChainVector; a last partial block of r bytes is the
  // exclusive-or with the first r bytes of the encryption of ChainVector, in both
  // directions, and does not advance ChainVector.
  void EncryptCBC(const void* Source, void* Dest, int32_t Size) override;
  void DecryptCBC(const void* Source, void* Dest, int32_t Size) override;
  // Cipher feedback 8 bits at a time, one block encryption per byte.
  void EncryptCFB(const void* Source, void* Dest, int32_t Size) override;
  void DecryptCFB(const void* Source, void* Dest, int32_t Size) override;

  // One block enciphered (deciphered) with the current tables; no state check. The input
  // is read completely before the output is written.
  void Encrypt(const void* Source, void* Dest) const;
  void Decrypt(const void* Source, void* Dest) const;

 protected:
  void CheckInitialized() const;
  // The last Size (0 to 7) bytes of a CBC call: In xor the encryption of ChainVector, which
  // stays as it is; the same both ways.
  void CbcPartialBlock(const uint8_t* In, uint8_t* Out, int32_t Size) const;

  uint8_t StartVector[8] = {};       // the vector set up by Init
  uint8_t ChainVector[8] = {};       // the CBC and CFB feedback register
  uint32_t SubstBoxes[4][256] = {};  // the key-dependent S-boxes, S-box 1 first
  uint32_t PArray[18] = {};          // the key-dependent P-array
};

}  // namespace norvane
