// TVeskCipher: the package's own 64-bit block cipher, sixteen rounds under a text key.
#pragma once

#include <memory>
#include <string>

#include "norvane/core/data_block.h"
#include "norvane/core/key_schedule.h"
#include "norvane/core/sboxes.h"
#include "norvane/core/sub_key.h"
#include "norvane/export.h"
#include "norvane/host/object.h"

namespace norvane {

class NORVANE_API TVeskCipher : public TObject {
 public:
  // Owned, created in the order SBoxes, KeySchedule, RoundKey and freed in the reverse.
  std::unique_ptr<TSubKey> RoundKey;          // the working subkey of the current round
  std::unique_ptr<TKeySchedule> KeySchedule;  // bound to SBoxes
  std::unique_ptr<TSBoxes> SBoxes;

  TVeskCipher();
  ~TVeskCipher() override;
  TVeskCipher(const TVeskCipher&) = delete;
  TVeskCipher& operator=(const TVeskCipher&) = delete;

  // Computes the sixteen subkeys from Key. Raises "WARNING!: Zavidiz Cypher requires a key
  // of at least six characters." for fewer than 6 bytes, the key schedule's message for
  // more than 48, and "Could not build SubKeys." when the schedule fails part way; the
  // subkeys in force are kept in the first two cases.
  void SetStringKey(const std::string& Key);

  // The block enciphered, or deciphered, with the sixteen rounds. The argument is read
  // before anything is written, so the result may be stored over it.
  TDataBlock Encipher(const TDataBlock& Block);
  TDataBlock Decipher(const TDataBlock& Block);

 protected:
  // One round under the subkey in RoundKey, whose Multiplier the caller has already turned
  // into the round's factor (plus one when enciphering, the inverse when deciphering).
  TDataBlock DoRoundE(const TDataBlock& Block);
  TDataBlock DoRoundD(const TDataBlock& Block);
};

}  // namespace norvane
