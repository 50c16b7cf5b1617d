// The rotation of 32-bit words, inline for the library's own code (the exported LRot32 of
// bit_helpers.h may be interposed, so calls to it are not inlined inside the shared
// library). Internal to the library and its tests.
#pragma once

#include <bit>
#include <cstdint>

namespace norvane::detail {

// X rotated left within 32 bits by the low five bits of Count: std::rotl takes the count
// modulo the width, a negative count rotating the other way, which is the same.
constexpr uint32_t Rotl32(uint32_t X, int32_t Count) {
  return std::rotl(X, Count);
}

}  // namespace norvane::detail
