// The arithmetic of WriteThePack and UnWriteThePack on plain memory, for the string format's
// loops, which write the line and the byte form in place. Internal to the library.
#pragma once

#include <cstdint>

#include "norvane/frontend/pack.h"

namespace norvane::detail {

// The four characters of WriteThePack, stored at Out.
inline void PackChars(RPackE Pack, char* Out) {
  Out[0] = static_cast<char>(PackFirstChar + (Pack.Byte1 & 63));
  Out[1] = static_cast<char>(PackFirstChar + (((Pack.Byte2 & 15) << 2) + (Pack.Byte1 >> 6)));
  Out[2] = static_cast<char>(PackFirstChar + (((Pack.Byte3 & 3) << 4) + (Pack.Byte2 >> 4)));
  Out[3] = static_cast<char>(PackFirstChar + (Pack.Byte3 >> 2));
}

// The three bytes of UnWriteThePack, stored at Out. 8-bit arithmetic: Digit1 and Digit4 are
// taken whole, so digits above 63 wrap.
inline void UnpackBytes(RPackS Pack, uint8_t* Out) {
  Out[0] = static_cast<uint8_t>(Pack.Digit1 + ((Pack.Digit2 & 3) << 6));
  Out[1] = static_cast<uint8_t>(((Pack.Digit2 & 60) >> 2) + ((Pack.Digit3 & 15) << 4));
  Out[2] = static_cast<uint8_t>(((Pack.Digit3 & 48) >> 4) + (Pack.Digit4 << 2));
}

}  // namespace norvane::detail
