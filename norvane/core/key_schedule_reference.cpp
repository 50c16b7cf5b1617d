// The reference key schedule: the straightforward code, whose rounds run through the
// sides' memory streams, that the fast paths of key_schedule.cpp and
// key_schedule_side.cpp must match.
#include <memory>

#include "norvane/core/reference.h"
#include "norvane/host/exception.h"

namespace norvane::internal {

namespace {

// At most 24 words can be steered by the 24 two-bit selectors.
constexpr int64_t kMaxSideBytes = 48;

uint8_t Lo(uint16_t v) {
  return static_cast<uint8_t>(v);
}
uint8_t Hi(uint16_t v) {
  return static_cast<uint8_t>(v >> 8);
}

// Reads from the stream's current position, low byte first, so the bytes 0x34 0x12 give 0x1234.
uint16_t ReadWord(TMemoryStream& Stream) {
  uint8_t b[2];
  Stream.ReadBuffer(b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

}  // namespace

// Runs one round of one side: two passes over the key stream fill the side's registers, which then
// yield this round's half-subkey in Half and, as the return value, the seed for the side's next
// round.
uint16_t ReferenceDoRoundToGetSubKey(TKeyScheduleSide& Side, uint16_t Seed, uint16_t& Half) {
  // Zero means no new seed: the first round passes it, and a round that happens to return 0 leaves
  // the seeds as they are.
  if (Seed != 0) Side.SetSeed(Seed);
  if (Side.OtherSide == nullptr)
    throw Exception("Key side has no other side to take its selectors from.");
  // Copied afresh each round because the other side's seeds change. The caller runs left first, so
  // right already sees the seed left took in this round, while left sees right's from the round
  // before.
  Side.Selectors[0] = Side.OtherSide->Seeds[1];
  Side.Selectors[1] = Side.OtherSide->Seeds[2];
  Side.Selectors[2] = Side.OtherSide->Seeds[3];

  const int64_t Length = Side.KeyStream->Size();
  if (Length % 2 != 0) throw Exception("El stream debe tener longitud par.");
  if (Length > kMaxSideBytes)
    throw Exception("Key side text must not have more than 48 characters.");
  const int n = static_cast<int>(Length / 2);
  const TSBoxes& S = *Side.SBoxes;
  uint8_t* R = Side.Registers;
  // Word c takes two bits of Selectors[c / 8]: for c = 10, bits 4 and 5 of Selectors[1]. The
  // length limit keeps c / 8 at 2 or less.
  auto Selector = [&Side](int c) { return (Side.Selectors[c / 8] >> (2 * (c % 8))) & 3; };

  Side.KeyStream->SetPosition(0);
  // Later words overwrite registers set by earlier ones, so word order matters. Registers are not
  // cleared first: R[2], written only by selector 1 in this pass, may keep its value from an
  // earlier round.
  for (int c = 0; c < n; ++c) {
    const uint16_t w = ReadWord(*Side.KeyStream);
    switch (Selector(c)) {
      case 0: {
        const uint16_t v = S.ISBox(w, 7);
        R[1] = Lo(v);
        R[0] = Hi(v);
        break;
      }
      case 1: {
        const uint16_t v = S.ISBox(w, 4);
        R[1] = Lo(v);
        R[2] = Hi(v);
        break;
      }
      case 2: {
        const uint16_t v = S.ISBox(w, 5);
        R[3] = Lo(v);
        R[1] = Hi(v);
        break;
      }
      default: {
        const uint16_t v = S.ISBox(w, 0);
        const uint16_t u = S.ISBox(v, 10);
        R[3] = Lo(v);
        R[4] = Lo(u);
        R[0] = Hi(u);
        break;
      }
    }
  }

  // The second pass sets no position itself; it reads from wherever ROR leaves the stream.
  Side.ROR(*Side.KeyStream);

  for (int c = 0; c < n; ++c) {
    const uint16_t w = ReadWord(*Side.KeyStream);
    switch (Selector(c)) {
      case 0: {
        const uint16_t v = S.ISBox(w, 7);
        R[3] = Lo(v);
        R[4] = Hi(v);
        break;
      }
      case 1: {
        const uint16_t v = S.ISBox(w, 5);
        R[3] = Lo(v);
        R[4] = Hi(v);
        break;
      }
      case 2: {
        const uint16_t v = S.ISBox(w, 4);
        R[3] = Lo(v);
        R[0] = Hi(v);
        break;
      }
      default: {
        const uint16_t v = S.ISBox(w, 7);
        const uint16_t u = S.ISBox(v, 1);
        R[0] = Hi(v);
        R[4] = Lo(u);
        R[1] = Hi(u);
        break;
      }
    }
  }

  const uint16_t A = static_cast<uint16_t>(R[0] | (R[1] << 8));
  const uint16_t B = static_cast<uint16_t>(R[2] | (R[3] << 8));
  const uint16_t K = Side.Seeds[3] ^ Side.Seeds[2];
  for (int i = 0; i < 3; ++i) Side.ROR(*Side.KeyStream);
  Half = static_cast<uint16_t>(R[3] | (R[4] << 8));
  // The sum wraps at 16 bits before the exclusive-or: 0xFFFF + 2 gives 1, then 1 ^ K.
  const uint16_t Next = static_cast<uint16_t>(static_cast<uint16_t>(A + B) ^ K);
  Side.XorStreamWith(*Side.KeyStream, Next);
  return Next;
}

bool ReferenceComputeSubKeysOf(TKeySchedule& Schedule, const std::string& Key) {
  if (Key.size() < 6) throw Exception("Key must have at least 6 characters.");
  if (Key.size() > 48) throw Exception("Key must be shorter than 48 characters.");
  if (Schedule.SBoxes == nullptr) throw Exception("Must specify S-BOXES.");

  // A 6-character key gains two letters, giving halves of 4 characters each.
  std::string Padded = Key;
  while (Padded.size() % 4 != 0) Padded += 'R';
  const size_t Half = Padded.size() / 2;
  const std::string LeftText = Padded.substr(0, Half);
  const std::string RightText = Padded.substr(Half);

  auto Left = std::make_unique<TKeyScheduleSide>(Schedule.SBoxes, sdLeft);
  auto Right = std::make_unique<TKeyScheduleSide>(Schedule.SBoxes, sdRight);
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
      pl = ReferenceDoRoundToGetSubKey(*Left, pl, hl);
      pr = ReferenceDoRoundToGetSubKey(*Right, pr, hr);
      // Round 0 only stirs both sides; its halves are dropped. With hl = 0x1234 and hr = 0x5678,
      // Combine gives 0x126278, the middle byte being 0x34 ^ 0x56.
      if (r >= 1) Schedule.SubKeys[r] = Schedule.Combine(hl, hr);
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

}  // namespace norvane::internal
