// The own cipher's subkeys decoded for the fast rounds, and the state TVeskCipher keeps of
// them. Internal to the library and its tests.
#pragma once

#include <cstdint>

#include "norvane/core/sboxes.h"
#include "norvane/core/vesk_cipher.h"
#include "norvane/core/vesk_kernels.h"

namespace norvane {

namespace detail {

// Splits the sixteen raw subkeys (rounds 1 to 16) into Out exactly as TSubKey::SetKey does,
// whatever 32-bit values they hold. True when the fast rounds give the reference results
// for them: every factor is plain and every inverse taken from Boxes is the true inverse.
bool DecodeRounds(const int32_t* SubKeys, const TSBoxes& Boxes, TDecodedRound* Out);

}  // namespace detail

// What TVeskCipher caches of its subkeys. Rounds and Raw are key material: they are wiped
// when replaced and when the cipher is destroyed.
struct TVeskCipher::TFastState {
  detail::TDecodedRound Rounds[16] = {};
  int32_t Raw[16] = {};    // the raw subkeys that Rounds were decoded from
  bool Have = false;       // Rounds and Raw are filled
  bool Fast = false;       // the fast rounds give the reference results for Raw
  bool Reference = false;  // take the reference paths (internal::UseReferencePaths)

  TFastState() = default;
  TFastState(const TFastState&) = delete;
  TFastState& operator=(const TFastState&) = delete;
  ~TFastState();

  // Wipes Rounds and Raw and forgets them.
  void Forget();
};

}  // namespace norvane
