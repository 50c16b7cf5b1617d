// TSubKey: one 24-bit round subkey unpacked into the quantities that one round uses.
#pragma once

#include <cstdint>

#include "norvane/export.h"
#include "norvane/host/object.h"

namespace norvane {

// Layout, most significant bit first: Multiplier (bits 23-18), Iterations (17-16),
// YOffset (15-8), XOffset (7-0).
class NORVANE_API TSubKey : public TObject {
 public:
  int32_t Value = 0;       // the subkey last loaded, whole
  uint8_t XOffset = 0;     // bits 0-7: the offset given to XSBox
  uint8_t YOffset = 0;     // bits 8-15: the offset given to YSBox
  uint8_t Iterations = 0;  // bits 16-17: the count given to ISBox
  int32_t Multiplier = 0;  // bits 18-23: the round's MODSBox factor is derived from it

  // The argument is not used; every field starts at 0.
  explicit TSubKey(int32_t Unused = 0);

  // Loads a whole subkey and splits it into the fields.
  void SetKey(int32_t Key);
  // Replaces XOffset (Kind 0), YOffset (1) or Iterations (2) and the matching bits of
  // Value; any other Kind changes nothing.
  void SetSubKey(int32_t Kind, uint8_t B);
};

}  // namespace norvane
