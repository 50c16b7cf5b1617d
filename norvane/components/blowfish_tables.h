// Blowfish's initial P-array and S-boxes, constant data shared by every object; Init copies
// them into the object before mixing in the key.
#pragma once

#include <cstdint>

namespace norvane::detail {

extern const uint32_t BlowfishInitialPArray[18];
extern const uint32_t BlowfishInitialSBoxes[4][256];

}  // namespace norvane::detail
