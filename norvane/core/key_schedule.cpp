#include "norvane/core/key_schedule.h"

#include <cstring>
#include <memory>

#include "norvane/core/key_schedule_side.h"
#include "norvane/core/reference.h"
#include "norvane/core/side_round.h"
#include "norvane/host/exception.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

namespace internal {
void UseReferencePaths(TKeySchedule& Schedule, bool On) {
  Schedule.FReference = On;
  Schedule.Forget();
}
}  // namespace internal

TKeySchedule::TKeySchedule(TSBoxes* Boxes) : SBoxes(Boxes) {}

TKeySchedule::~TKeySchedule() {
  Forget();
}

int32_t TKeySchedule::Combine(uint16_t Left, uint16_t Right) const {
  const int32_t High = Left >> 8;
  const int32_t Middle = (Left & 0xFF) ^ (Right >> 8);
  const int32_t Low = Right & 0xFF;
  return (High << 16) | (Middle << 8) | Low;
}

bool TKeySchedule::Remembers(const std::string& Key) const {
  return FHaveLastKey && Key.size() == FLastKeySize &&
         std::memcmp(Key.data(), FLastKey, FLastKeySize) == 0;
}

void TKeySchedule::Remember(const std::string& Key) {
  std::memcpy(FLastKey, Key.data(), Key.size());
  FLastKeySize = Key.size();
  std::memcpy(FLastSubKeys, SubKeys + 1, sizeof FLastSubKeys);
  FHaveLastKey = true;
}

void TKeySchedule::Forget() {
  // The key text and its subkeys are secrets.
  detail::SecureWipe(FLastKey, sizeof FLastKey, 0);
  detail::SecureWipe(FLastSubKeys, sizeof FLastSubKeys, 0);
  FLastKeySize = 0;
  FHaveLastKey = false;
}

bool TKeySchedule::ComputeSubKeysOf(const std::string& Key) {
  if (FReference) return internal::ReferenceComputeSubKeysOf(*this, Key);
  if (Key.size() < 6) throw Exception("Key must have at least 6 characters.");
  if (Key.size() > 48) throw Exception("Key must be shorter than 48 characters.");
  if (SBoxes == nullptr) throw Exception("Must specify S-BOXES.");

  // The same key gives the same subkeys: take them from the last computation. SubKeys is
  // rewritten whole, so whatever a caller or a failed computation left there is replaced.
  if (Remembers(Key)) {
    std::memcpy(SubKeys + 1, FLastSubKeys, sizeof FLastSubKeys);
    return true;
  }
  Forget();

  std::string Padded = Key;
  while (Padded.size() % 4 != 0) Padded += 'R';
  const size_t Half = Padded.size() / 2;
  const std::string LeftText = Padded.substr(0, Half);
  const std::string RightText = Padded.substr(Half);

  // The sides are made, introduced and initialised as ever, so that every failure arises
  // where it always did; the seventeen rounds then run on their words in plain arrays.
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
    detail::TSideState L, R;
    detail::LoadSideState(*Left, L);
    detail::LoadSideState(*Right, R);
    uint16_t pl = 0, pr = 0, hl = 0, hr = 0;
    for (int r = 0; r <= 16; ++r) {
      if (pl != 0) detail::SetSideSeed(L, pl);
      std::memcpy(L.Selectors, R.Seeds + 1, sizeof L.Selectors);
      pl = detail::RunSideRound(L, hl);
      if (pr != 0) detail::SetSideSeed(R, pr);
      std::memcpy(R.Selectors, L.Seeds + 1, sizeof R.Selectors);
      pr = detail::RunSideRound(R, hr);
      if (r >= 1) SubKeys[r] = Combine(hl, hr);
    }
    detail::SecureWipe(&L, sizeof L, 0);
    detail::SecureWipe(&R, sizeof R, 0);
  } catch (...) {
    // Every failure after the input checks, exhausted memory included, ends the
    // computation with a false result; the subkeys stored so far keep their values.
    Result = false;
  }
  Left.reset();
  Right.reset();
  if (Result) Remember(Key);
  return Result;
}

}  // namespace norvane
