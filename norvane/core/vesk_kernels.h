// The own cipher's multi-block runs: one table of functions per implementation (the scalar
// lanes, portable; the AVX2 and AVX-512 gathers on x86), and the one this process takes. Internal
// to the library and its tests: TVeskCipher::EncipherBlocks and DecipherBlocks call through
// VeskKernels(). The CPU-specific files include only this header's declarations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norvane::detail {

// One round's subkey: RowShift = XOffset << 8, YOffset, the count for ISBox (0 to 3), and
// the factors of both directions.
struct TDecodedRound {
  uint16_t RowShift;
  uint8_t YOffset;
  uint8_t Iterations;
  uint32_t Factor;         // Multiplier + 1, for enciphering
  uint32_t InverseFactor;  // its inverse modulo 65537 as Boxes.MODInverse gives it
};

// Enciphers (or deciphers) Count 8-byte blocks from In to Out (Out may be In) under the
// sixteen decoded rounds, which must all be plain factors (DecodeRounds returned true).
using TVeskRun = void (*)(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                          size_t Count);

struct TVeskKernels {
  TVeskRun EncipherBlocks;
  TVeskRun DecipherBlocks;
};

// The table this process takes (kernel_choice.h): "scalar-lanes" by default, "avx2-gathers"
// or "avx512-gathers" where the processor has the extension and the first-use measurement
// found them faster.
const TVeskKernels& VeskKernels();

// The blocks of one group of the AVX2 runs (six vectors of eight blocks in flight; the
// AVX-512 runs take two of these at once): runs shorter than a group gain nothing from the
// vectors, and the rest of a longer run goes to the scalar lanes. The front end sizes its
// pieces in multiples of four of these.
inline constexpr size_t WideGroupBlocks = 48;

// The scalar lanes (vesk_lanes.cpp): twelve blocks side by side enciphering and eight
// deciphering, then pairs, then one.
void VeskLanesEncipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count);
void VeskLanesDecipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count);

// The AVX2 gathers (vesk_gathers_avx2.cpp, built where NORVANE_VESK_AVX2 is defined): whole
// groups of WideGroupBlocks, the rest on the scalar lanes. Only called where the processor
// has AVX2.
void VeskGathersEncipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                         size_t Count);
void VeskGathersDecipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                         size_t Count);

// The same on AVX-512 (vesk_gathers_avx512.cpp, built where NORVANE_VESK_AVX512 is
// defined), sixteen blocks per vector. Only called where the processor has AVX-512 F and BW.
void VeskGathers512Encipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                            size_t Count);
void VeskGathers512Decipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out,
                            size_t Count);

}  // namespace norvane::detail
