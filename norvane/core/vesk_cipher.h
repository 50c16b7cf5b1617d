// TVeskCipher: the package's own 64-bit block cipher, sixteen rounds under a text key.
#pragma once

#include <cstddef>
#include <cstdint>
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
  ~TVeskCipher() override;  // wipes the decoded subkeys
  TVeskCipher(const TVeskCipher&) = delete;
  TVeskCipher& operator=(const TVeskCipher&) = delete;

  // Computes the sixteen subkeys from Key. Raises "WARNING!: Zavidiz Cypher requires a key
  // of at least six characters." for fewer than 6 bytes, the key schedule's message for
  // more than 48, and "Could not build SubKeys." when the schedule fails part way; the
  // subkeys in force are kept in the first two cases.
  void SetStringKey(const std::string& Key);

  // The block enciphered, or deciphered, with the sixteen rounds. The argument is read
  // before anything is written, so the result may be stored over it. Afterwards RoundKey
  // holds the last round's subkey with its adjusted multiplier.
  TDataBlock Encipher(const TDataBlock& Block);
  TDataBlock Decipher(const TDataBlock& Block);

 protected:
  // One round under the subkey in RoundKey, whose Multiplier the caller has already turned
  // into the round's factor (plus one when enciphering, the inverse when deciphering).
  TDataBlock DoRoundE(const TDataBlock& Block);
  TDataBlock DoRoundD(const TDataBlock& Block);

  // Count independent blocks of 8 bytes each, from In to Out (which may be In itself; the
  // two must not overlap otherwise), each with the same result as Encipher or Decipher of
  // the block loaded low byte first. Several blocks are kept in flight at once, so this is
  // the entry point for every mode whose blocks do not depend on each other (ECB both
  // ways, CBC and CFB deciphering). RoundKey ends as after Encipher or Decipher (left
  // alone when Count is 0).
  void EncipherBlocks(const uint8_t* In, uint8_t* Out, size_t Count);
  void DecipherBlocks(const uint8_t* In, uint8_t* Out, size_t Count);

  // The feedback modes whose blocks depend on the block before, over Count blocks of 8
  // bytes from In to Out (Out may be In; they must not overlap otherwise), with the
  // feedback block Feedback carried in and out. For each input block P, in order:
  //   chCBCEncipher: Feedback := Encipher(P xor Feedback); the output is Feedback.
  //   chCFBEncipher: the output C := P xor Encipher(Feedback); Feedback := C.
  //   chOFB (both ways): Feedback := Encipher(Feedback); the output is P xor Feedback.
  // The result is exactly that of those steps block by block, with the chaining value
  // kept in registers from block to block. RoundKey ends as after Encipher (left alone
  // when Count is 0, and for a Kind outside the three, which does nothing).
  enum TChaining : uint8_t { chCBCEncipher, chCFBEncipher, chOFB };
  void EncipherChain(TChaining Kind, const uint8_t* In, uint8_t* Out, size_t Count,
                     TDataBlock& Feedback);

 private:
  // The decoded subkeys and the path switch (norvane/core/vesk_rounds.h), reached by the
  // library's internal units through TVeskCipherInternals.
  struct TFastState;
  friend struct TVeskCipherInternals;

  // The decoded subkeys for KeySchedule->SubKeys, decoded again unless they are the ones
  // decoded last (a caller may write SubKeys between calls); null when the reference
  // paths are switched on or the fast rounds cannot stand for the subkeys.
  const TFastState* FastRounds();
  void LoadLastRoundKey(bool Enciphering);

  std::unique_ptr<TFastState> FFast;
};

}  // namespace norvane
