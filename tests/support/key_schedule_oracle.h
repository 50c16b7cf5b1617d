// The tests' oracle of the key schedule: the rounds written out straight from the
// schedule's description, word by word through the sides' memory streams, with every look-up
// of both passes made. The library's schedule, which skips the look-ups whose results are
// overwritten, must give the same subkeys, streams, seeds and registers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "norvane/core/key_schedule.h"
#include "norvane/core/key_schedule_side.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/exception.h"

namespace norvane::test {

namespace oracle_detail {

// At most 24 words can be steered by the 24 two-bit selectors.
constexpr int64_t kMaxSideBytes = 48;

inline uint8_t Lo(uint16_t v) {
  return static_cast<uint8_t>(v);
}
inline uint8_t Hi(uint16_t v) {
  return static_cast<uint8_t>(v >> 8);
}

inline uint16_t ReadWord(TMemoryStream& Stream) {
  uint8_t b[2];
  Stream.ReadBuffer(b, 2);
  return detail::Load16LE(b);
}

}  // namespace oracle_detail

// DoRoundToGetSubKey of Side: both passes over every word of its stream, then the
// rotations and the xor through ROR and XorStreamWith.
inline uint16_t OracleDoRoundToGetSubKey(TKeyScheduleSide& Side, uint16_t Seed, uint16_t& Half) {
  using oracle_detail::Hi;
  using oracle_detail::Lo;
  using oracle_detail::ReadWord;
  if (Seed != 0) Side.SetSeed(Seed);
  if (Side.OtherSide == nullptr)
    throw Exception("Key side has no other side to take its selectors from.");
  Side.Selectors[0] = Side.OtherSide->Seeds[1];
  Side.Selectors[1] = Side.OtherSide->Seeds[2];
  Side.Selectors[2] = Side.OtherSide->Seeds[3];

  const int64_t Length = Side.KeyStream->Size();
  if (Length % 2 != 0) throw Exception("El stream debe tener longitud par.");
  if (Length > oracle_detail::kMaxSideBytes)
    throw Exception("Key side text must not have more than 48 characters.");
  const int n = static_cast<int>(Length / 2);
  const TSBoxes& S = *Side.SBoxes;
  uint8_t* R = Side.Registers;
  auto Selector = [&Side](int c) { return (Side.Selectors[c / 8] >> (2 * (c % 8))) & 3; };

  Side.KeyStream->SetPosition(0);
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
  const uint16_t Next = static_cast<uint16_t>(static_cast<uint16_t>(A + B) ^ K);
  Side.XorStreamWith(*Side.KeyStream, Next);
  return Next;
}

// ComputeSubKeysOf into Schedule.SubKeys: no remembered key, the seventeen rounds of both
// sides through OracleDoRoundToGetSubKey. Same checks, messages and result.
inline bool OracleComputeSubKeysOf(TKeySchedule& Schedule, const std::string& Key) {
  if (Key.size() < 6) throw Exception("Key must have at least 6 characters.");
  if (Key.size() > 48) throw Exception("Key must be shorter than 48 characters.");
  if (Schedule.SBoxes == nullptr) throw Exception("Must specify S-BOXES.");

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
      pl = OracleDoRoundToGetSubKey(*Left, pl, hl);
      pr = OracleDoRoundToGetSubKey(*Right, pr, hr);
      if (r >= 1) Schedule.SubKeys[r] = Schedule.Combine(hl, hr);
    }
  } catch (const std::exception&) {
    Result = false;
  }
  return Result;
}

}  // namespace norvane::test
