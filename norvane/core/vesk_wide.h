// Multi-block runs of the own cipher on vector units, and the rule that decides whether a
// run takes them. Internal to the library: TVeskCipher::EncipherBlocks and DecipherBlocks
// call them for the bulk of a run and finish the rest with the scalar lanes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "norvane/core/vesk_rounds.h"
#include "norvane/host/cpu_features.h"

namespace norvane::detail {

// The blocks of one group of the AVX2 runs: runs shorter than this gain nothing from them.
inline constexpr size_t WideGroupBlocks = 48;

// True when the AVX2 gathers are faster than the scalar lanes on the processor Id
// describes, by the table in vesk_wide.cpp (docs/performance.md gives the measurements).
// It says nothing about whether the processor has AVX2.
bool GathersPayOn(const TCpuId& Id);

// The choice of a multi-block run, made at every call: the AVX2 runs when the feature is
// usable now (CpuHas, so RestrictCpuFeatures and NORVANE_CPU_DISABLE turn them off) and
// this processor is one where they pay.
inline bool WideBlocksChosen() {
  static const bool Pays = GathersPayOn(CpuId());
  return Pays && CpuHas(cfAVX2);
}

// Enciphers (or deciphers) the first blocks of a run of Count 8-byte blocks from In to Out
// (Out may be In) with AVX2 gathers, eight blocks per vector in groups of several vectors,
// and returns how many it did: a whole number of groups (WideGroupBlocks each), at most
// Count. Each block gets the result of the scalar rounds under the same decoded subkeys,
// which must all be plain factors (DecodeRounds returned true). Returns 0 when AVX2 is not
// usable now (CpuHas); it does not consult GathersPayOn, so tests can run it anywhere the
// processor can.
size_t WideCipherBlocks(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count,
                        bool Enciphering);

}  // namespace norvane::detail
