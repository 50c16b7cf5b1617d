// Inline forms of the S-boxes for the library's fast paths: each table S-box is a single
// indexed read of FMem, and the multiplication modulo 65537 needs no division. Internal to
// the library; the out-of-line TSBoxes operations stay the reference.
#pragma once

#include <cstdint>

#include "norvane/core/static_table.h"

namespace norvane::detail {

// ISBox for a count already known to be valid: Count + 1 look-ups in a row.
inline uint16_t FastISBox(uint16_t Value, unsigned Count) {
  Value = FMem[Value];
  for (; Count != 0; --Count) Value = FMem[Value];
  return Value;
}

// XSBox with the offset given as RowShift = Offset << 8: adding it modulo 65536 moves the
// row (the high byte) and wraps it, and leaves the column alone.
inline uint16_t FastXSBox(uint16_t Value, uint16_t RowShift) {
  return FMem[static_cast<uint16_t>(Value + RowShift)];
}

inline uint16_t FastYSBox(uint16_t Value, uint8_t Offset) {
  return FMem[(Value & 0xFF00u) | ((Value + Offset) & 0xFFu)];
}

// ((Value + 1) * Factor mod 65537) - 1 for a Factor of 1 to 65535. Since 2^16 = -1 modulo
// 65537, a product p = hi * 2^16 + lo leaves the same remainder as lo - hi. Value + 1 and
// Factor are both nonzero modulo the prime, so the remainder is 1 to 65536 and the result
// 0 to 65535. TSBoxes::MODSBox gives the same value for the factors 1 to 64 and their
// inverses (its signed steps are exact there); other factors must not come here.
inline uint16_t MulMod65537(uint16_t Value, uint32_t Factor) {
  const uint32_t p = (uint32_t{Value} + 1) * Factor;  // below 2^32
  const uint32_t lo = p & 0xFFFFu, hi = p >> 16;
  // The remainder r is lo - hi, plus 65537 when that is negative, and the result is r - 1.
  // Modulo 2^16 adding 65537 adds 1, so the result is lo - hi - 1 when hi < lo and lo - hi
  // otherwise (lo = hi would mean a remainder of 0).
  return static_cast<uint16_t>(lo - hi - (hi < lo ? 1u : 0u));
}

// MulMod65537 stands for MODSBox with every factor of 1 to 32767 (the product stays below
// 2^31, where MODSBox takes its plain remainder) ...
inline bool IsPlainFactor(uint32_t Factor) {
  return Factor >= 1 && Factor <= 32767;
}

// ... and with the inverse f of any m of 1 to 64. MODSBox leaves the exact result only for
// a product of 2^31 or more whose remainder is 1, which would need Value + 1 = m (and m * f
// is far below 2^31), or for a product of exactly 2^31, which would need f to be a power of
// two of 2 to 2^15 (none of them is the inverse of a number of 1 to 64).
inline bool IsInverseFactor(uint32_t Factor, uint32_t M) {
  return Factor >= 1 && Factor <= 65535 && uint64_t{Factor} * M % 65537 == 1;
}

}  // namespace norvane::detail
