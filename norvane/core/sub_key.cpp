/*
 * Splits a subkey into fields by division and masking, and patches single fields together with
 * Value.
 */
#include "norvane/core/sub_key.h"

namespace norvane {

TSubKey::TSubKey(int32_t) {}

void TSubKey::SetKey(int32_t Key) {
  // div rounds toward zero, as C++'s / does.
  Value = Key;
  // Key 0x0B1234 gives XOffset 0x34, YOffset 0x12, Iterations 3 and Multiplier 2.
  XOffset = static_cast<uint8_t>(Key);
  YOffset = static_cast<uint8_t>(Key / 256);
  Iterations = static_cast<uint8_t>((Key / 65536) & 3);
  // Held as 0 to 63; LoadLastRoundKey adds 1 afterwards.
  Multiplier = (Key / 262144) & 63;
}

void TSubKey::SetSubKey(int32_t Kind, uint8_t B) {
  switch (Kind) {
    case 0:
      XOffset = B;
      // The mask also clears any bits above 23.
      Value = (Value & 0xFFFF00) | B;
      break;
    case 1:
      YOffset = B;
      Value = (Value & 0xFF00FF) | (int32_t{B} << 8);
      break;
    case 2:
      Iterations = B;
      Value = (Value & 0xFCFFFF) | (int32_t{B} << 16);
      break;
    default:
      break;
  }
}

}  // namespace norvane
