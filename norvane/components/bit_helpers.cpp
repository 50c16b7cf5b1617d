#include "norvane/components/bit_helpers.h"

namespace norvane {

uint16_t LRot16(uint16_t X, int32_t Count) {
  return detail::Rotl16(X, Count);
}

uint16_t RRot16(uint16_t X, int32_t Count) {
  return detail::Rotl16(X, static_cast<int32_t>(16u - (static_cast<unsigned>(Count) & 15u)));
}

uint32_t LRot32(uint32_t X, int32_t Count) {
  return detail::Rotl32(X, Count);
}

uint32_t RRot32(uint32_t X, int32_t Count) {
  return detail::Rotl32(X, static_cast<int32_t>(32u - (static_cast<unsigned>(Count) & 31u)));
}

void XorBlock(const uint8_t* Source1, const uint8_t* Source2, uint8_t* Dest, int32_t Size) {
  for (int32_t i = 0; i < Size; ++i) {
    Dest[i] = static_cast<uint8_t>(Source1[i] ^ Source2[i]);
  }
}

}  // namespace norvane
