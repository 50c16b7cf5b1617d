// TKeySchedule: turns a text key of 6 to 48 characters into the sixteen round subkeys.
#pragma once

#include <cstdint>
#include <string>

#include "norvane/core/sboxes.h"
#include "norvane/export.h"
#include "norvane/host/object.h"

namespace norvane {

class NORVANE_API TKeySchedule : public TObject {
 public:
  TSBoxes* SBoxes;  // not owned; may be null
  // SubKeys[i] is the 24-bit subkey of round i, i = 1 to 16 (SubKeys[0] is not used). All
  // zero until a key has been computed.
  int32_t SubKeys[17] = {};

  explicit TKeySchedule(TSBoxes* Boxes);
  // Wipes SubKeys and the remembered key with its subkeys.
  ~TKeySchedule() override;
  TKeySchedule(const TKeySchedule&) = default;
  TKeySchedule& operator=(const TKeySchedule&) = default;

  // Computes all sixteen subkeys. Raises "Key must have at least 6 characters.", "Key must
  // be shorter than 48 characters." or "Must specify S-BOXES." (checked in this order,
  // nothing changed); returns false when a later failure cut the computation short (the
  // subkeys stored by then keep their new values), true otherwise. The last key computed
  // in full is remembered with its subkeys: the same key again takes them from there. The
  // key's padded halves are wiped before it returns, on every path.
  bool ComputeSubKeysOf(const std::string& Key);
  // Merges the two half-subkeys of one round into one 24-bit subkey.
  int32_t Combine(uint16_t Left, uint16_t Right) const;

 private:
  bool Remembers(const std::string& Key) const;
  void Remember(const std::string& Key);
  void Forget();

  // The last key computed in full and its subkeys; compared in constant time, wiped when
  // replaced, forgotten or destroyed.
  uint8_t FLastKey[48] = {};
  size_t FLastKeySize = 0;
  int32_t FLastSubKeys[16] = {};
  bool FHaveLastKey = false;
};

}  // namespace norvane
