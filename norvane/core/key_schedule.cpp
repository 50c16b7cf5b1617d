#include "norvane/core/key_schedule.h"

#include <cstring>
#include <exception>
#include <memory>

#include "norvane/core/key_checks.h"
#include "norvane/core/key_schedule_side.h"
#include "norvane/core/side_round.h"
#include "norvane/host/exception.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

namespace {

// Wipes a text's bytes when it goes out of scope, on every path out of the function.
class TWipeOnExit {
 public:
  explicit TWipeOnExit(std::string& Text) : FText(Text) {}
  ~TWipeOnExit() { detail::SecureWipe(FText.data(), FText.size(), 0); }
  TWipeOnExit(const TWipeOnExit&) = delete;
  TWipeOnExit& operator=(const TWipeOnExit&) = delete;

 private:
  std::string& FText;
};

// Both sides' round states, wiped on every path out of the rounds.
struct TSideStates {
  detail::TSideState L, R;
  TSideStates() = default;
  ~TSideStates() {
    detail::WipeSideState(L);
    detail::WipeSideState(R);
  }
  TSideStates(const TSideStates&) = delete;
  TSideStates& operator=(const TSideStates&) = delete;
};

// Makes Value opaque to the optimiser, so that a loop that gathers differences into it cannot
// be turned into one that stops at the first difference.
inline void HideFromOptimizer(uint64_t& Value) {
#if defined(__GNUC__) || defined(__clang__)
  __asm__("" : "+r"(Value));
#else
  volatile uint64_t Copy = Value;
  Value = Copy;
#endif
}

}  // namespace

TKeySchedule::TKeySchedule(TSBoxes* Boxes) : SBoxes(Boxes) {}

TKeySchedule::~TKeySchedule() {
  Forget();
  detail::SecureWipe(SubKeys, sizeof SubKeys, 0);
}

int32_t TKeySchedule::Combine(uint16_t Left, uint16_t Right) const {
  const int32_t High = Left >> 8;
  const int32_t Middle = (Left & 0xFF) ^ (Right >> 8);
  const int32_t Low = Right & 0xFF;
  return (High << 16) | (Middle << 8) | Low;
}

bool TKeySchedule::Remembers(const std::string& Key) const {
  if (!FHaveLastKey || Key.size() != FLastKeySize) return false;
  // Every byte is compared, wherever the first difference lies, so that the time taken does
  // not tell how much of a key matched the remembered one: the differences are gathered, 8
  // bytes at a time, into one word that is tested once at the end.
  const char* p = Key.data();
  const size_t n = FLastKeySize;
  uint64_t Difference = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, FLastKey + i, 8);
    Difference |= a ^ b;
    HideFromOptimizer(Difference);
  }
  for (; i < n; ++i) {
    Difference |= static_cast<uint8_t>(p[i]) ^ FLastKey[i];
    HideFromOptimizer(Difference);
  }
  return Difference == 0;
}

void TKeySchedule::Remember(const std::string& Key) {
  detail::SecureWipe(FLastKey, sizeof FLastKey, 0);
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

namespace detail {
void CheckScheduleKey(const TKeySchedule& Schedule, const std::string& Key) {
  if (Key.size() < 6) throw Exception("Key must have at least 6 characters.");
  if (Key.size() > 48) throw Exception("Key must be shorter than 48 characters.");
  if (Schedule.SBoxes == nullptr) throw Exception("Must specify S-BOXES.");
}
}  // namespace detail

bool TKeySchedule::ComputeSubKeysOf(const std::string& Key) {
  detail::CheckScheduleKey(*this, Key);

  // The same key gives the same subkeys: take them from the last computation. SubKeys is
  // rewritten whole, so whatever a caller or a failed computation left there is replaced.
  if (Remembers(Key)) {
    std::memcpy(SubKeys + 1, FLastSubKeys, sizeof FLastSubKeys);
    return true;
  }
  Forget();

  // The key padded with "R" to a multiple of 4, split into halves. The halves are made
  // straight from the key, each at its final size, so that no padded copy exists and no
  // buffer holding key bytes is reallocated.
  const size_t Half = (Key.size() + 3) / 4 * 2;
  std::string LeftText(Key, 0, Half);
  const TWipeOnExit WipeLeft(LeftText);
  std::string RightText(Half, 'R');
  const TWipeOnExit WipeRight(RightText);
  Key.copy(RightText.data(), Key.size() - Half, Half);

  // The sides are made, introduced and initialised through their own operations, so that
  // each failure arises in the operation that guards against it; the seventeen rounds then
  // run on their words in plain arrays.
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
    TSideStates States;
    detail::TSideState& L = States.L;
    detail::TSideState& R = States.R;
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
  } catch (const std::exception&) {
    // A failure after the input checks (a library exception, exhausted memory) ends the
    // computation with a false result; the subkeys stored so far keep their values.
    Result = false;
  }
  // The sides wipe their streams and seeds as they are freed, left first.
  Left.reset();
  Right.reset();
  if (Result) Remember(Key);
  return Result;
}

}  // namespace norvane
