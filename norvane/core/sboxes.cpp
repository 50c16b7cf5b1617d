#include "norvane/core/sboxes.h"

#include "norvane/host/exception.h"

namespace norvane {

namespace {

constexpr int32_t kModulus = 65537;

// The inverse of i modulo 65537 by the extended Euclidean algorithm, the coefficient of i
// kept in 0 to 65536 at every step.
int32_t InverseModulo(int32_t i) {
  int32_t r0 = kModulus, r1 = i;
  int32_t t0 = 0, t1 = 1;
  while (r1 != 0) {
    const int32_t q = r0 / r1;
    const int32_t r2 = r0 - q * r1;
    const int32_t t2 =
        ((t0 - static_cast<int32_t>((int64_t{q} * t1) % kModulus)) % kModulus + kModulus) %
        kModulus;
    r0 = r1;
    r1 = r2;
    t0 = t1;
    t1 = t2;
  }
  return t0;
}

}  // namespace

TSBoxes::TSBoxes() : Inverses{} {
  for (int32_t i = 1; i <= 64; ++i) Inverses[i] = InverseModulo(i);
}

uint16_t TSBoxes::ISBox(uint16_t Value, int16_t Iterations) const {
  if (Iterations < 0 || Iterations > 51) {
    throw Exception("Iteration S-Box works with [1->51] iterations ONLY.");
  }
  for (int n = 0; n <= Iterations; ++n) Value = FMem[Value];
  return Value;
}

uint16_t TSBoxes::XSBox(uint16_t Value, uint8_t Offset) const {
  const uint32_t Row = ((Value >> 8) + uint32_t{Offset}) & 0xFF;
  return FMem[(Row << 8) | (Value & 0xFF)];
}

uint16_t TSBoxes::YSBox(uint16_t Value, uint8_t Offset) const {
  const uint32_t Col = ((Value & 0xFF) + uint32_t{Offset}) & 0xFF;
  return FMem[(Value & 0xFF00) | Col];
}

uint16_t TSBoxes::MODSBox(uint16_t Value, uint32_t Factor) const {
  // The product's low 32 bits read as a signed number, as the cipher has always done.
  const int32_t P = static_cast<int32_t>((uint32_t{Value} + 1) * Factor);
  int32_t R;
  if (P >= 0) {
    R = P % kModulus - 1;
  } else {
    // -P in 32 bits; only the smallest 32-bit number stays negative, and C++'s remainder
    // rounds the quotient toward zero as intended.
    const int32_t N = static_cast<int32_t>(0u - static_cast<uint32_t>(P));
    R = kModulus - N % kModulus;
  }
  return static_cast<uint16_t>(R);
}

int32_t TSBoxes::MODInverse(int32_t Index) const {
  return Index >= 0 && Index <= 64 ? Inverses[Index] : 0;
}

}  // namespace norvane
