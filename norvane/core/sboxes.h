// TSBoxes: the four substitution functions of the own cipher over the static table, and
// the inverses modulo 65537 of the multipliers 1 to 64.
#pragma once

#include <cstdint>

#include "norvane/core/static_table.h"
#include "norvane/export.h"

namespace norvane {

class NORVANE_API TSBoxes : public TStaticTable {
 public:
  // Inverses[i] * i = 1 modulo 65537 for i = 1 to 64; Inverses[0] = 0.
  int32_t Inverses[65];

  TSBoxes();

  // The table applied Iterations + 1 times in a row. Raises Exception("Iteration S-Box
  // works with [1->51] iterations ONLY.") for Iterations outside 0 to 51.
  uint16_t ISBox(uint16_t Value, int16_t Iterations) const;
  // One look-up with the row (high byte) moved by Offset, wrapping round.
  uint16_t XSBox(uint16_t Value, uint8_t Offset) const;
  // One look-up with the column (low byte) moved by Offset, wrapping round.
  uint16_t YSBox(uint16_t Value, uint8_t Offset) const;
  // ((Value + 1) * Factor mod 65537) - 1, in 32-bit signed arithmetic; exact for the
  // factors 1 to 64 and their inverses.
  uint16_t MODSBox(uint16_t Value, uint32_t Factor) const;
  // Inverses[Index] for 0 to 64; 0 for any other index.
  int32_t MODInverse(int32_t Index) const;
};

}  // namespace norvane
