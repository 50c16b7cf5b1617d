/*
 * Keys a Blowfish cipher and runs its ECB, CBC and CFB modes by handing the tables and byte
 * pointers to the routines that BlowfishKernels returns. Init expands the key into PArray and
 * SubstBoxes, then sets StartVector and copies it to ChainVector. CBC and CFB carry ChainVector
 * from call to call, so calls continue one stream until Reset or a new Init. The modes check
 * IsInitialized first; Encrypt and Decrypt do not, which lets Init use the new tables before the
 * flag is set.
 */
#include "norvane/components/dcp_blowfish.h"

#include <cstring>

#include "norvane/components/bit_helpers.h"
#include "norvane/components/blowfish_kernels.h"
#include "norvane/host/exception.h"
#include "norvane/host/format.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

TDCP_blowfish::TDCP_blowfish(TComponent* AOwner) : TDCP_blockcipher(AOwner) {
  AlgorithmValue = "Blowfish";
  BlockSizeValue = 64;
  MaxKeySizeValue = 448;
  AlgorithmNumber = 5;
  // Inside a constructor this virtual call runs this class's own Burn, even when a derived class
  // overrides it.
  Burn();
}

TDCP_blowfish::~TDCP_blowfish() {
  if (IsInitialized) Burn();
}

void TDCP_blowfish::Encrypt(const void* Source, void* Dest) const {
  detail::BlowfishKernels().EncryptBlocks(PArray, SubstBoxes, static_cast<const uint8_t*>(Source),
                                          static_cast<uint8_t*>(Dest), 1);
}

void TDCP_blowfish::Decrypt(const void* Source, void* Dest) const {
  detail::BlowfishKernels().DecryptBlocks(PArray, SubstBoxes, static_cast<const uint8_t*>(Source),
                                          static_cast<uint8_t*>(Dest), 1);
}

void TDCP_blowfish::Init(const void* Key, int32_t Size, const void* InitVector) {
  if (IsInitialized) Burn();
  // This test follows Burn, so a rejected size also loses the previous key. Sizes are in bits: 448
  // means 56 key bytes, while 12 fails because 12 % 8 is 4.
  if (Size > MaxKeySizeValue || Size <= 0 || Size % 8 != 0) {
    throw Exception(Format("Blowfish: Invalid key size - %d", {Size}));
  }
  detail::BlowfishExpandKey(static_cast<const uint8_t*>(Key), Size / 8, PArray, SubstBoxes);
  if (InitVector == nullptr) {
    std::memset(StartVector, 0xFF, sizeof StartVector);
    // Needs the tables expanded above; it works in place because the block is read completely
    // before it is written.
    Encrypt(StartVector, StartVector);
  } else {
    std::memcpy(StartVector, InitVector, sizeof StartVector);
  }
  std::memcpy(ChainVector, StartVector, sizeof ChainVector);
  IsInitialized = true;
}

void TDCP_blowfish::Burn() {
  detail::SecureWipe(SubstBoxes, sizeof SubstBoxes, 0xFF);
  detail::SecureWipe(PArray, sizeof PArray, 0xFF);
  detail::SecureWipe(StartVector, sizeof StartVector, 0xFF);
  detail::SecureWipe(ChainVector, sizeof ChainVector, 0xFF);
  IsInitialized = false;
}

void TDCP_blowfish::Reset() {
  std::memcpy(ChainVector, StartVector, sizeof ChainVector);
}

void TDCP_blowfish::CheckInitialized() const {
  if (!IsInitialized) throw Exception("Blowfish: Not initialized");
}

void TDCP_blowfish::EncryptECB(const void* Source, void* Dest) {
  CheckInitialized();
  Encrypt(Source, Dest);
}

void TDCP_blowfish::DecryptECB(const void* Source, void* Dest) {
  CheckInitialized();
  Decrypt(Source, Dest);
}

void TDCP_blowfish::EncryptECBBlocks(const void* Source, void* Dest, int32_t Blocks) {
  CheckInitialized();
  // Tested before the cast below, since a negative count converted to size_t would become huge.
  if (Blocks <= 0) return;
  detail::BlowfishKernels().EncryptBlocks(PArray, SubstBoxes, static_cast<const uint8_t*>(Source),
                                          static_cast<uint8_t*>(Dest), static_cast<size_t>(Blocks));
}

void TDCP_blowfish::DecryptECBBlocks(const void* Source, void* Dest, int32_t Blocks) {
  CheckInitialized();
  if (Blocks <= 0) return;
  detail::BlowfishKernels().DecryptBlocks(PArray, SubstBoxes, static_cast<const uint8_t*>(Source),
                                          static_cast<uint8_t*>(Dest), static_cast<size_t>(Blocks));
}

void TDCP_blowfish::CbcPartialBlock(const uint8_t* In, uint8_t* Out, int32_t Size) const {
  // The temporary block is filled with 0xFF afterwards, whether or not a tail was there.
  uint8_t T[8];
  if (Size != 0) {
    // Decryption uses the forward cipher here too, because the same keystream bytes undo the
    // exclusive-or. ChainVector does not advance, so a message spread over several calls must be
    // cut at multiples of 8 bytes.
    Encrypt(ChainVector, T);
    XorBlock(In, T, Out, Size);
  }
  detail::SecureWipe(T, sizeof T, 0xFF);
}

void TDCP_blowfish::EncryptCBC(const void* Source, void* Dest, int32_t Size) {
  CheckInitialized();
  if (Size <= 0) return;
  const uint8_t* In = static_cast<const uint8_t*>(Source);
  uint8_t* Out = static_cast<uint8_t*>(Dest);
  // A Size of 20 gives 2 whole blocks and a 4-byte tail at offset 16; a Size of 5 gives 0 blocks
  // and is all tail.
  const int32_t Blocks = Size / 8;
  detail::BlowfishKernels().EncryptCbcBlocks(PArray, SubstBoxes, In, Out,
                                             static_cast<size_t>(Blocks), ChainVector);
  CbcPartialBlock(In + 8 * Blocks, Out + 8 * Blocks, Size % 8);
}

void TDCP_blowfish::DecryptCBC(const void* Source, void* Dest, int32_t Size) {
  CheckInitialized();
  if (Size <= 0) return;
  const uint8_t* In = static_cast<const uint8_t*>(Source);
  uint8_t* Out = static_cast<uint8_t*>(Dest);
  const int32_t Blocks = Size / 8;
  // Reads each ciphertext block before writing its plaintext, so In and Out may be the same.
  detail::BlowfishKernels().DecryptCbcBlocks(PArray, SubstBoxes, In, Out,
                                             static_cast<size_t>(Blocks), ChainVector);
  // Must follow the whole blocks: the tail's keystream comes from the ChainVector they leave,
  // which matches the one EncryptCBC had at this point.
  CbcPartialBlock(In + 8 * Blocks, Out + 8 * Blocks, Size % 8);
}

void TDCP_blowfish::EncryptCFB(const void* Source, void* Dest, int32_t Size) {
  CheckInitialized();
  // Feedback moves by single bytes, so no tail step is needed and a message may be cut between
  // calls at any byte.
  if (Size <= 0) return;
  detail::BlowfishKernels().EncryptCfb8(PArray, SubstBoxes, static_cast<const uint8_t*>(Source),
                                        static_cast<uint8_t*>(Dest), static_cast<size_t>(Size),
                                        ChainVector);
}

void TDCP_blowfish::DecryptCFB(const void* Source, void* Dest, int32_t Size) {
  CheckInitialized();
  if (Size <= 0) return;
  // The keystream bytes depend only on ciphertext, so their block encryptions run in batches.
  detail::BlowfishKernels().DecryptCfb8(PArray, SubstBoxes, static_cast<const uint8_t*>(Source),
                                        static_cast<uint8_t*>(Dest), static_cast<size_t>(Size),
                                        ChainVector);
}

}  // namespace norvane
