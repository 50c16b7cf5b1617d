// XorBytes: the one byte-wise exclusive-or of the library, under XorBlock, XorData and the
// modes. Internal to the library and its tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::detail {

// Out[i] = A[i] ^ B[i] for i < Count. Out may be A or B (in place), but must not overlap
// either otherwise.
inline void XorBytes(uint8_t* Out, const uint8_t* A, const uint8_t* B, size_t Count) {
  for (size_t i = 0; i < Count; ++i) Out[i] = static_cast<uint8_t>(A[i] ^ B[i]);
}

}  // namespace norvane::detail
