// TKeyScheduleSide: one half of a key, scrambled round by round under the seeds of the
// other half.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "norvane/core/sboxes.h"
#include "norvane/export.h"
#include "norvane/host/memory_stream.h"
#include "norvane/host/object.h"

namespace norvane {

enum TLeftRight : uint8_t { sdLeft = 0, sdRight = 1 };

// Answers of the handshake ThisIsTheOtherSide.
enum TGreetings : uint8_t { IDontKnowYou = 0, GetOutOfMySide = 1, HowDoYouDo = 2 };

class NORVANE_API TKeyScheduleSide : public TObject {
 public:
  TKeyScheduleSide* OtherSide = nullptr;     // the partner, not owned
  TSBoxes* SBoxes = nullptr;                 // not owned
  std::unique_ptr<TMemoryStream> KeyStream;  // the side's half of the key, as 16-bit LE words
  uint16_t Seeds[4] = {};
  uint16_t Selectors[3] = {};  // the partner's Seeds[1..3]: 24 two-bit selectors
  uint8_t Registers[5] = {};   // R0 to R4, never cleared between rounds
  TLeftRight Side;

  TKeyScheduleSide(TSBoxes* Boxes, TLeftRight Side);
  ~TKeyScheduleSide() override;

  // IDontKnowYou for no partner, GetOutOfMySide for one of the same side (nothing is
  // recorded), HowDoYouDo for one of the other side, which is recorded as OtherSide.
  TGreetings ThisIsTheOtherSide(TKeyScheduleSide* Other);
  // Writes the text into KeyStream from its start and seeds the side with the sum of its
  // 16-bit words. Raises for a text of odd length or of more than 48 bytes.
  void Initialize(const std::string& Text);
  // Seeds[0] = Seed, and Seeds[1..3] derived from it through ISBox.
  void SetSeed(uint16_t Seed);
  // One round: writes the round's half-subkey into Half and returns the next seed.
  uint16_t DoRoundToGetSubKey(uint16_t Seed, uint16_t& Half);
  // Xors every word from the stream's position on with Value; position 0 afterwards.
  void XorStreamWith(TMemoryStream& Stream, uint16_t Value);
  // Rotates the words, seen as one big number with the first word most significant, right
  // by one bit; position 0 afterwards.
  void ROR(TMemoryStream& Stream);
};

}  // namespace norvane
