#include "norvane/components/bit_helpers.h"

#include <bit>
#include <cstddef>

#include "norvane/host/xor_bytes.h"

namespace norvane {

// std::rotl and std::rotr take the count modulo the width, and a negative count rotates the
// other way: the same as rotating by the low four (five) bits of Count.
uint16_t LRot16(uint16_t X, int32_t Count) {
  return std::rotl(X, Count);
}

uint16_t RRot16(uint16_t X, int32_t Count) {
  return std::rotr(X, Count);
}

uint32_t LRot32(uint32_t X, int32_t Count) {
  return std::rotl(X, Count);
}

uint32_t RRot32(uint32_t X, int32_t Count) {
  return std::rotr(X, Count);
}

void XorBlock(const uint8_t* Source1, const uint8_t* Source2, uint8_t* Dest, int32_t Size) {
  if (Size <= 0) return;
  detail::XorBytes(Dest, Source1, Source2, static_cast<size_t>(Size));
}

}  // namespace norvane
