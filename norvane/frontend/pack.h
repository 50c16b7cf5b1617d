// The 3-byte to 4-character packing of the printable string format.
#pragma once

#include <cstdint>
#include <string>

#include "norvane/export.h"
#include "norvane/host/stream.h"

namespace norvane {

// Three consecutive bytes of data; the group is Byte1 + 256 * Byte2 + 65536 * Byte3.
struct RPackE {
  uint8_t Byte1;
  uint8_t Byte2;
  uint8_t Byte3;
};

// The four 6-bit digits of a group, least significant first, one per byte, in the order
// their characters stand in the text.
struct RPackS {
  uint8_t Digit1;
  uint8_t Digit2;
  uint8_t Digit3;
  uint8_t Digit4;
};

// The code of the character for digit 0; digit 63 is "z" (122).
inline constexpr uint8_t PackFirstChar = 59;

// Appends the four characters (codes 59 + digit) of the group's digits to Text.
NORVANE_API void WriteThePack(std::string& Text, RPackE Pack);

// Writes the three bytes that the digits encode at the stream's position (exactly 3 bytes,
// or the stream's write error). Digits above 63 are not rejected: they give what the
// byte formulas give modulo 256.
NORVANE_API void UnWriteThePack(TStream& Stream, RPackS Pack);

}  // namespace norvane
