// TDCP_sha1: the SHA-1 message digest of FIPS 180-1 (160-bit digest, 64-byte blocks) as a
// hash component. SHA-1 is a legacy algorithm (practical collisions are known); it is kept
// for existing data and for keying ciphers from text.
#pragma once

#include <cstdint>

#include "norvane/components/dcp_hash.h"
#include "norvane/export.h"

namespace norvane {

class NORVANE_API TDCP_sha1 : public TDCP_hash {
 public:
  // Algorithm "SHA1", HashSize 160, AlgorithmNumber 2; not initialised.
  explicit TDCP_sha1(TComponent* AOwner = nullptr);
  // Burns an initialised hash first. Inline, so that destroying a hash costs the caller a
  // test rather than a chain of calls.
  ~TDCP_sha1() override {
    if (IsInitialized) Burn();
  }

  // Burns, then loads the initial chaining value of FIPS 180-1.
  void Init() override;
  // Zeroes the bit count, BlockFill, BlockBuffer and ChainWords; not initialised afterwards.
  void Burn() override;
  // Appends Size bytes. Raises "SHA1: Not initialized" before Init. A Size of 0 or less
  // reads nothing and changes nothing.
  void Update(const void* Buffer, int32_t Size) override;
  // Writes the 20-byte digest (H0 first, each word big-endian) and burns. Raises
  // "SHA1: Not initialized" before Init, leaving Digest untouched.
  void Final(void* Digest) override;

 protected:
  // Compresses BlockBuffer into ChainWords, then zeroes BlockBuffer and BlockFill.
  void Compress();
  // Adds Bits to the 64-bit bit count, carrying out of BitCountLow into BitCountHigh.
  void UpdateLen(uint32_t Bits);

  // Set by the constructor's Burn, so they carry no initialisers of their own.
  uint32_t BitCountHigh;    // high word of the message length in bits
  uint32_t BitCountLow;     // low word of the message length in bits
  uint32_t BlockFill;       // bytes waiting in BlockBuffer, 0 to 63 between calls
  uint32_t ChainWords[5];   // H0 to H4
  uint8_t BlockBuffer[64];  // the current, incomplete block; zero from BlockFill on

 private:
  // The part of Update from the first block that fills on, kept out of line so that a call
  // whose bytes fit in BlockBuffer saves no registers.
  void UpdateBlocks(const uint8_t* Data, uint32_t Size);
};

}  // namespace norvane
