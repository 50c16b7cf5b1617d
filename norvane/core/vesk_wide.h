// Multi-block runs of the own cipher on vector units, chosen at run time. Internal to the
// library: TVeskCipher::EncipherBlocks and DecipherBlocks call them for the bulk of a run
// and finish the rest with the scalar lanes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "norvane/core/vesk_cipher.h"

namespace norvane::detail {

// True when this build has the AVX2 runs and the processor and system can run them.
bool HaveWideBlocks();

// The blocks of one group of the AVX2 runs: runs shorter than this gain nothing from them.
inline constexpr size_t WideGroupBlocks = 48;

// Enciphers (or deciphers) the first blocks of a run of Count 8-byte blocks from In to Out
// (Out may be In) with AVX2 gathers, eight blocks per vector in groups of several vectors,
// and returns how many it did: a whole number of groups (WideGroupBlocks each), at most
// Count. Each block gets the result of the scalar rounds under
// the same decoded subkeys, which must all be plain factors (the fast rounds' condition).
// Returns 0 when HaveWideBlocks() is false.
size_t WideCipherBlocks(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count,
                        bool Enciphering);

}  // namespace norvane::detail
