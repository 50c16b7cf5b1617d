// The key schedule and its sides against the tests' oracle (tests/support), on random keys
// and random side states, and the remembered key against a computation in full.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "known_answers.h"
#include "norvane/core/key_schedule.h"
#include "norvane/core/key_schedule_side.h"
#include "norvane/host/exception.h"
#include "tests/core/core_test_support.h"
#include "tests/support/key_schedule_oracle.h"

namespace norvane {
namespace {

using test::MessageOf;
using test::SubKeysOf;

std::string RandomText(std::mt19937& Rng, size_t Length) {
  std::string Key(Length, '\0');
  for (char& c : Key) c = static_cast<char>(Rng());
  return Key;
}

// The library's schedule and a schedule that the oracle fills, on the same S-boxes.
class ScheduleAgainstOracle : public ::testing::Test {
 protected:
  // Declared before the schedules that point to it. Members are destroyed in reverse order, so the
  // S-boxes outlive both.
  TSBoxes Boxes;
  TKeySchedule Schedule{&Boxes}, Oracle{&Boxes};
  std::mt19937 Rng{77};

  void ExpectSame(const std::string& Key) {
    EXPECT_TRUE(Schedule.ComputeSubKeysOf(Key));
    EXPECT_TRUE(test::OracleComputeSubKeysOf(Oracle, Key));
    // On a mismatch only the length is printed, since the keys are mostly random bytes.
    EXPECT_EQ(SubKeysOf(Schedule), SubKeysOf(Oracle)) << Key.size();
  }
};

TEST_F(ScheduleAgainstOracle, TheOracleGivesTheFrozenSubKeys) {
  // Ties the oracle itself to fixed answers. Without this, agreement in the other tests could come
  // from a mistake that both computations share.
  for (const auto& k : test::kKnownKeys) {
    EXPECT_TRUE(test::OracleComputeSubKeysOf(Oracle, k.Key));
    EXPECT_EQ(SubKeysOf(Oracle), std::vector<int32_t>(k.SubKeys, k.SubKeys + 16)) << k.Key;
  }
}

TEST_F(ScheduleAgainstOracle, SubKeysMatchForEveryLength) {
  for (int Round = 0; Round < 8; ++Round) {
    // 43 lengths in 8 rounds give 344 random keys.
    for (size_t Length = 6; Length <= 48; ++Length) ExpectSame(RandomText(Rng, Length));
  }
  // Keys that steer every word by the same selector, and a key of zero bytes.
  for (char c : {'\0', 'A', '\x55', '\xAA', '\xFF'}) {
    // The two shortest and the two longest lengths, with one in the middle. The key is built from
    // a count, so the zero bytes are part of it.
    for (size_t Length : {6, 7, 24, 47, 48}) ExpectSame(std::string(Length, c));
  }
}

TEST_F(ScheduleAgainstOracle, TheRememberedKeyGivesTheSameSubKeysWhateverCameBetween) {
  // A has the greatest length allowed, so cutting one byte off still leaves a valid key of 47
  // bytes.
  const std::string A = RandomText(Rng, 48), B = RandomText(Rng, 9);
  ExpectSame(A);
  const std::vector<int32_t> OfA = SubKeysOf(Schedule);
  ExpectSame(A);  // remembered
  ExpectSame(B);  // a different key replaces it
  ExpectSame(A);
  // A caller's own subkeys are replaced by the remembered key's.
  for (int i = 1; i <= 16; ++i) Schedule.SubKeys[i] = -i;
  // The key is the remembered one, but SubKeys now holds -1 to -16. Returning early because the
  // key is unchanged would leave those values in place.
  ExpectSame(A);
  // Refused keys change neither the subkeys nor what is remembered.
  for (const std::string& Bad : {std::string(5, 'x'), std::string(49, 'x')}) {
    // 5 and 49 lie just outside the accepted 6 to 48. The subkeys of A are in force at this point,
    // so they must still be there after the exception.
    EXPECT_THROW(Schedule.ComputeSubKeysOf(Bad), Exception);
    EXPECT_EQ(SubKeysOf(Schedule), OfA);
    ExpectSame(A);
  }
  // A key that differs from the remembered one only in its length, or in its first or its
  // last byte.
  ExpectSame(A.substr(0, 47));
  for (size_t At : {size_t{0}, A.size() - 1}) {
    std::string C = A;
    C[At] = static_cast<char>(C[At] ^ 1);
    ExpectSame(C);
    // Going back to A is the sharp check: the remembered key is then C, which differs from A in
    // one bit of the first or last byte. A comparison that skips either end would hand back the
    // subkeys of C.
    ExpectSame(A);
  }
  // A schedule can be made without S-boxes; the error comes only when a key is computed. A has a
  // valid length, so the length cannot be the cause.
  TKeySchedule NoBoxes(nullptr);
  EXPECT_EQ(MessageOf([&] { NoBoxes.ComputeSubKeysOf(A); }), "Must specify S-BOXES.");
}

// A side with random words, seeds, registers and partner seeds, and its copy.
class SideAgainstOracle : public ::testing::Test {
 protected:
  TSBoxes Boxes;
  std::mt19937 Rng{99};

  // Brings a side into a chosen state without Initialize. Seeds and Registers are plain pointers
  // here, so the sizes come from the member arrays, and the caller must supply as many elements as
  // those hold.
  static void Fill(TKeyScheduleSide& s, const std::string& Text, const uint16_t* Seeds,
                   const uint8_t* Registers) {
    s.KeyStream->Clear();
    s.KeyStream->WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    // Starts in the middle of the text, position 3 for 6 bytes, so that a round also has to cope
    // with a stream that is not at its beginning.
    s.KeyStream->SetPosition(static_cast<int64_t>(Text.size() / 2));
    std::memcpy(s.Seeds, Seeds, sizeof s.Seeds);
    std::memcpy(s.Registers, Registers, sizeof s.Registers);
  }

  // Takes the bytes from memory, because reading them through the stream would move Position,
  // which is compared as well.
  static std::string Bytes(TKeyScheduleSide& s) {
    return std::string(static_cast<const char*>(s.KeyStream->Memory()),
                       static_cast<size_t>(s.KeyStream->Size()));
  }

  static void ExpectSameSide(TKeyScheduleSide& a, TKeyScheduleSide& b) {
    EXPECT_EQ(Bytes(a), Bytes(b));
    EXPECT_EQ(a.KeyStream->Position(), b.KeyStream->Position());
    EXPECT_EQ(0, std::memcmp(a.Seeds, b.Seeds, sizeof a.Seeds));
    EXPECT_EQ(0, std::memcmp(a.Selectors, b.Selectors, sizeof a.Selectors));
    EXPECT_EQ(0, std::memcmp(a.Registers, b.Registers, sizeof a.Registers));
  }
};

TEST_F(SideAgainstOracle, RoundsMatch) {
  for (int Case = 0; Case < 300; ++Case) {
    const TLeftRight Kind = Case % 2 ? sdRight : sdLeft;
    TKeyScheduleSide Side(&Boxes, Kind), Oracle(&Boxes, Kind);
    // The partner is of the opposite kind. Side and Oracle share it, so seeds written to it once
    // reach both.
    TKeyScheduleSide Partner(&Boxes, Kind == sdLeft ? sdRight : sdLeft);
    ASSERT_EQ(Side.ThisIsTheOtherSide(&Partner), HowDoYouDo);
    ASSERT_EQ(Oracle.ThisIsTheOtherSide(&Partner), HowDoYouDo);
    // The length is even and runs from 2 at Case 0 to 48 at Case 23, then starts over. Odd and
    // longer streams belong to the failure cases.
    const std::string Text = RandomText(Rng, 2 * (1 + Case % 24));
    uint16_t Seeds[4];
    uint8_t Registers[5];
    for (uint16_t& s : Seeds) s = static_cast<uint16_t>(Rng());
    for (uint8_t& r : Registers) r = static_cast<uint8_t>(Rng());
    Fill(Side, Text, Seeds, Registers);
    Fill(Oracle, Text, Seeds, Registers);
    // The state is not reset between rounds, so each round starts from what the one before left in
    // the stream, seeds and registers.
    for (int Round = 0; Round < 6; ++Round) {
      for (uint16_t& s : Partner.Seeds) s = static_cast<uint16_t>(Rng());
      // Rounds 0 and 3 pass a zero seed, the others a random one.
      const uint16_t Seed = Round % 3 == 0 ? 0 : static_cast<uint16_t>(Rng());
      // The two start values differ, so a half that neither computation writes shows up as 1
      // against 2.
      uint16_t SideHalf = 1, OracleHalf = 2;
      const uint16_t SideNext = Side.DoRoundToGetSubKey(Seed, SideHalf);
      const uint16_t OracleNext = test::OracleDoRoundToGetSubKey(Oracle, Seed, OracleHalf);
      ASSERT_EQ(SideNext, OracleNext) << Case << " " << Round;
      ASSERT_EQ(SideHalf, OracleHalf) << Case << " " << Round;
      ExpectSameSide(Side, Oracle);
    }
  }
}

TEST_F(SideAgainstOracle, FailuresMatch) {
  struct Case {
    const char* Name;
    std::function<void(TKeyScheduleSide&, TKeyScheduleSide&)> Setup;
  };
  const Case Cases[] = {
      {"no partner", [](TKeyScheduleSide& s, TKeyScheduleSide&) { s.Initialize("abcd"); }},
      {"odd length",
       [](TKeyScheduleSide& s, TKeyScheduleSide& p) {
         s.ThisIsTheOtherSide(&p);
         s.Initialize("abcd");
         // Initialize gets a text of even length, and the stream is cut to 3 bytes only
         // afterwards, so it is the round that meets the odd size.
         s.KeyStream->SetSize(3);
       }},
      {"too long",
       [](TKeyScheduleSide& s, TKeyScheduleSide& p) {
         s.ThisIsTheOtherSide(&p);
         s.Initialize("abcd");
         // 50 is even but two bytes more than the longest key.
         s.KeyStream->SetSize(50);
       }},
      {"empty",
       [](TKeyScheduleSide& s, TKeyScheduleSide& p) {
         s.ThisIsTheOtherSide(&p);
         s.Initialize("");
       }},
  };
  for (const Case& c : Cases) {
    for (uint16_t Seed : {uint16_t{0}, uint16_t{0x2222}}) {
      // New sides for each seed, because a round that fails may already have changed part of the
      // state.
      TKeyScheduleSide Side(&Boxes, sdLeft), Oracle(&Boxes, sdLeft), Partner(&Boxes, sdRight);
      Partner.SetSeed(0x1357);
      c.Setup(Side, Partner);
      c.Setup(Oracle, Partner);
      uint16_t h = 0;
      const std::string OracleMessage =
          MessageOf([&] { test::OracleDoRoundToGetSubKey(Oracle, Seed, h); });
      // Makes sure that the case really fails; two rounds that both succeed would also give equal
      // messages.
      EXPECT_NE(OracleMessage, "(nothing raised)") << c.Name;
      EXPECT_EQ(MessageOf([&] { Side.DoRoundToGetSubKey(Seed, h); }), OracleMessage) << c.Name;
      // A failed round must also leave the same state behind, not just raise the same message.
      ExpectSameSide(Side, Oracle);
    }
  }
  // The empty stream fails like a read past its end.
  TKeyScheduleSide Empty(&Boxes, sdLeft), Partner(&Boxes, sdRight);
  Empty.ThisIsTheOtherSide(&Partner);
  Empty.Initialize("");
  uint16_t h;
  // The comparison above looks only at messages, so the type of the exception is checked here.
  EXPECT_THROW(Empty.DoRoundToGetSubKey(0, h), EReadError);
}

}  // namespace
}  // namespace norvane
