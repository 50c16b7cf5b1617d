#include "norvane/core/key_schedule.h"

#include <memory>

#include "norvane/core/key_schedule_side.h"
#include "norvane/host/exception.h"

namespace norvane {

TKeySchedule::TKeySchedule(TSBoxes* Boxes) : SBoxes(Boxes) {}

int32_t TKeySchedule::Combine(uint16_t Left, uint16_t Right) const {
  const int32_t High = Left >> 8;
  const int32_t Middle = (Left & 0xFF) ^ (Right >> 8);
  const int32_t Low = Right & 0xFF;
  return (High << 16) | (Middle << 8) | Low;
}

bool TKeySchedule::ComputeSubKeysOf(const std::string& Key) {
  if (Key.size() < 6) throw Exception("Key must have at least 6 characters.");
  if (Key.size() > 48) throw Exception("Key must be shorter than 48 characters.");
  if (SBoxes == nullptr) throw Exception("Must specify S-BOXES.");

  std::string Padded = Key;
  while (Padded.size() % 4 != 0) Padded += 'R';
  const size_t Half = Padded.size() / 2;
  const std::string LeftText = Padded.substr(0, Half);
  const std::string RightText = Padded.substr(Half);

  auto Left = std::make_unique<TKeyScheduleSide>(SBoxes, sdLeft);
  auto Right = std::make_unique<TKeyScheduleSide>(SBoxes, sdRight);
  bool Result = true;
  try {
    if (Left->ThisIsTheOtherSide(Right.get()) != HowDoYouDo ||
        Right->ThisIsTheOtherSide(Left.get()) != HowDoYouDo) {
      throw Exception("Could not build SubKeys.");
    }
    Left->Initialize(LeftText);
    Right->Initialize(RightText);
    uint16_t pl = 0, pr = 0, hl = 0, hr = 0;
    for (int r = 0; r <= 16; ++r) {
      pl = Left->DoRoundToGetSubKey(pl, hl);
      pr = Right->DoRoundToGetSubKey(pr, hr);
      if (r >= 1) SubKeys[r] = Combine(hl, hr);
    }
  } catch (...) {
    // Every failure after the input checks, exhausted memory included, ends the
    // computation with a false result; the subkeys stored so far keep their values.
    Result = false;
  }
  Left.reset();
  Right.reset();
  return Result;
}

}  // namespace norvane
