// Rotations of 16- and 32-bit words and a byte-wise exclusive-or of two buffers.
#pragma once

#include <cstdint>

#include "norvane/export.h"

namespace norvane {

// X rotated left (LRot) or right (RRot) within 16 bits by the low four bits of Count, so a
// Count of 16 rotates by 0 and a Count of -1 rotates left by 15.
NORVANE_API uint16_t LRot16(uint16_t X, int32_t Count);
NORVANE_API uint16_t RRot16(uint16_t X, int32_t Count);
// X rotated within 32 bits by the low five bits of Count.
NORVANE_API uint32_t LRot32(uint32_t X, int32_t Count);
NORVANE_API uint32_t RRot32(uint32_t X, int32_t Count);

// Dest[i] = Source1[i] ^ Source2[i] for i from 0 to Size - 1; a Size of 0 or less writes
// nothing. Each byte is read from both sources before it is written, so Dest may be either
// source.
NORVANE_API void XorBlock(const uint8_t* Source1, const uint8_t* Source2, uint8_t* Dest,
                          int32_t Size);

}  // namespace norvane
