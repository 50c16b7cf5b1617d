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

class TVeskCipher;

namespace detail {
// One round's subkey, decoded once per key for the fast rounds: RowShift = XOffset << 8,
// YOffset, the count for ISBox, and the factors of both directions.
struct TDecodedRound {
  uint16_t RowShift;
  uint8_t YOffset;
  uint8_t Iterations;
  uint32_t Factor;         // Multiplier + 1, for enciphering
  uint32_t InverseFactor;  // its inverse modulo 65537, for deciphering
};
}  // namespace detail

namespace internal {
// Makes Cipher and its key schedule take the straightforward reference paths (On) or the
// fast paths again (Off). Both give the same results; the switch is for tests and
// benchmarks.
NORVANE_API void UseReferencePaths(TVeskCipher& Cipher, bool On);
// Makes Cipher's multi-block runs keep to the scalar lanes (On) even where the processor
// has the vector runs, or choose again by the processor (Off, the default). Both give the
// same results; the switch is for tests and benchmarks.
NORVANE_API void ForceScalarBlocks(TVeskCipher& Cipher, bool On);
// True when the multi-block runs use AVX2 on this machine (unless forced to the scalar
// lanes).
NORVANE_API bool HaveWideBlocks();
}  // namespace internal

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

 private:
  friend void internal::UseReferencePaths(TVeskCipher& Cipher, bool On);
  friend void internal::ForceScalarBlocks(TVeskCipher& Cipher, bool On);

  // Decodes KeySchedule->SubKeys unless FRaw shows they are the ones decoded last (a caller
  // may write SubKeys between calls). False when the fast rounds cannot stand for them.
  bool Decoded();
  void LoadLastRoundKey(bool Enciphering);

  detail::TDecodedRound FRounds[16] = {};
  int32_t FRaw[16] = {};       // the raw subkeys that FRounds were decoded from
  bool FHaveRounds = false;    // FRounds and FRaw are filled
  bool FFastRounds = false;    // the fast rounds give the reference results for FRaw
  bool FReference = false;     // take the reference paths (internal::UseReferencePaths)
  bool FScalarBlocks = false;  // no vector runs (internal::ForceScalarBlocks)
};

}  // namespace norvane
