// TDataBlock: one 64-bit block of the own cipher, four 16-bit words stored low byte first.
#pragma once

#include <cstdint>

#include "norvane/export.h"

namespace norvane {

struct TDataBlock {
  uint16_t Words[4];
};

// The block whose memory image is the 8 bytes at Bytes: Words[i] = Bytes[2i] + 256 *
// Bytes[2i + 1], on every machine (shifts, no copy of memory into words).
inline TDataBlock LoadDataBlock(const void* Bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(Bytes);
  TDataBlock Block;
  for (int i = 0; i < 4; ++i) {
    Block.Words[i] = static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  }
  return Block;
}

// Writes the block's 8-byte memory image to Bytes, each word low byte first.
inline void StoreDataBlock(const TDataBlock& Block, void* Bytes) {
  uint8_t* p = static_cast<uint8_t*>(Bytes);
  for (int i = 0; i < 4; ++i) {
    p[2 * i] = static_cast<uint8_t>(Block.Words[i]);
    p[2 * i + 1] = static_cast<uint8_t>(Block.Words[i] >> 8);
  }
}

// The bitwise exclusive-or of A and B.
NORVANE_API TDataBlock XorData(const TDataBlock& A, const TDataBlock& B);

inline bool operator==(const TDataBlock& A, const TDataBlock& B) {
  return A.Words[0] == B.Words[0] && A.Words[1] == B.Words[1] && A.Words[2] == B.Words[2] &&
         A.Words[3] == B.Words[3];
}

}  // namespace norvane
