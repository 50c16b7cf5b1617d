/*
 * Checks how a text key becomes sixteen 24-bit subkeys, from the whole computation down to the
 * steps of one side. The KeySchedule fixture feeds keys in and reads the results from slots 1 to
 * 16, while the TSubKey tests take one such value apart into its fields. The Side tests drive two
 * halves that share one set of boxes. A side needs its text loaded and a partner introduced before
 * a round can succeed, and the round then takes its selectors from the partner's seeds. Expected
 * values come from frozen answers, hand-worked bit patterns or direct calls to the boxes.
 */
#include "norvane/core/key_schedule.h"
#include "tests/core/core_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "known_answers.h"
#include "norvane/core/key_schedule_side.h"
#include "norvane/core/sub_key.h"
#include "norvane/host/exception.h"

namespace norvane {
namespace {

using test::MessageOf;

// Builds each word from its bytes, low byte first, so the result does not depend on the host's
// byte order. It reads the memory directly and leaves the stream position alone, which lets tests
// check the position afterwards. An odd last byte would be dropped by the division.
std::vector<uint16_t> Words(TMemoryStream& s) {
  std::vector<uint16_t> w(static_cast<size_t>(s.Size() / 2));
  const uint8_t* p = static_cast<const uint8_t*>(s.Memory());
  for (size_t i = 0; i < w.size(); ++i)
    w[i] = static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return w;
}

// Replaces the whole content and leaves the position at the end, so a test that needs another
// starting point must set it itself.
void SetWords(TMemoryStream& s, const std::vector<uint16_t>& w) {
  s.Clear();
  for (uint16_t v : w) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    s.WriteBuffer(b, 2);
  }
}

class KeySchedule : public ::testing::Test {
 protected:
  // Declared before the schedule that is given its address: members are built in this order and
  // destroyed in reverse, so the boxes outlive their user.
  TSBoxes Boxes;
  TKeySchedule Schedule{&Boxes};

  std::vector<int32_t> SubKeysOf(const std::string& Key) {
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(Schedule.ComputeSubKeysOf(Key));
    return std::vector<int32_t>(Schedule.SubKeys + 1, Schedule.SubKeys + 17);
  }
};

TEST_F(KeySchedule, KnownAnswers) {
  for (const auto& k : test::kKnownKeys) {
    EXPECT_EQ(SubKeysOf(k.Key), std::vector<int32_t>(k.SubKeys, k.SubKeys + 16)) << k.Key;
  }
}

// The key length is checked before the boxes: "abc" without boxes reports the length, and only a
// key of valid length, "abcdef", gets as far as the S-BOXES message.
TEST_F(KeySchedule, InputChecksInOrderAndChangeNothing) {
  const std::vector<int32_t> Before = SubKeysOf("secret");
  struct Case {
    std::string Key;
    bool WithBoxes;
    const char* Message;
  };
  const Case Cases[] = {
      {"12345", true, "Key must have at least 6 characters."},
      {"", true, "Key must have at least 6 characters."},
      {std::string(49, 'k'), true, "Key must be shorter than 48 characters."},
      {"abc", false, "Key must have at least 6 characters."},
      {std::string(60, 'k'), false, "Key must be shorter than 48 characters."},
      {"abcdef", false, "Must specify S-BOXES."},
  };
  for (const Case& c : Cases) {
    TKeySchedule s(c.WithBoxes ? &Boxes : nullptr);
    // Gives the new schedule known nonzero subkeys, so that a rejected key which cleared or partly
    // overwrote them would show up in the comparison below.
    std::memcpy(s.SubKeys, Schedule.SubKeys, sizeof s.SubKeys);
    EXPECT_EQ(MessageOf([&] { s.ComputeSubKeysOf(c.Key); }), c.Message) << c.Key.size();
    EXPECT_EQ(std::vector<int32_t>(s.SubKeys + 1, s.SubKeys + 17), Before);
  }
  // Both limits are inclusive: 48 and 6 characters are accepted, 49 and 5 are not.
  EXPECT_EQ(SubKeysOf(std::string(48, 'k')).size(), 16u);
  EXPECT_EQ(SubKeysOf("abcdef").size(), 16u);
}

// A 6-character key is filled up with R to 8, so one or two R typed by the user give the same
// subkeys. Keys that differ only in such trailing R are therefore equivalent.
TEST_F(KeySchedule, PaddingWithRIsInvisible) {
  EXPECT_EQ(SubKeysOf("abcdef"), SubKeysOf("abcdefR"));
  EXPECT_EQ(SubKeysOf("abcdef"), SubKeysOf("abcdefRR"));
  EXPECT_NE(SubKeysOf("abcdef"), SubKeysOf("abcdefgh"));
}

TEST_F(KeySchedule, SubKeysAre24BitAndReplacedWhole) {
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(Schedule.SubKeys[i], 0);
  const std::vector<int32_t> a = SubKeysOf("first key");
  EXPECT_EQ(SubKeysOf("first key"), a);
  const std::vector<int32_t> b = SubKeysOf("second key");
  for (int i = 0; i < 16; ++i) {
    // Holds for these two fixed keys; different keys may in principle share a subkey at some
    // position.
    EXPECT_NE(a[i], b[i]) << i;
    EXPECT_GE(b[i], 0);
    EXPECT_LT(b[i], 0x1000000);
  }
}

TEST_F(KeySchedule, CombineMergesHalves) {
  // The high byte of the first half stays on top, the two inner bytes are XORed and the low byte
  // of the second stays at the bottom: 0x12, 0x34 ^ 0x56 = 0x62 and 0x78 give 0x126278.
  EXPECT_EQ(Schedule.Combine(0x1234, 0x5678), 0x12 * 65536 + (0x34 ^ 0x56) * 256 + 0x78);
  EXPECT_EQ(Schedule.Combine(0xFFFF, 0x00FF), 0xFFFFFF);
}

TEST(TSubKey, SetKeyUnpacksTheLayout) {
  TSubKey k;
  EXPECT_EQ(k.Value, 0);
  EXPECT_EQ(k.Multiplier, 0);
  k.SetKey(0xFFFFFF);
  EXPECT_EQ(k.XOffset, 255);
  EXPECT_EQ(k.YOffset, 255);
  EXPECT_EQ(k.Iterations, 3);
  EXPECT_EQ(k.Multiplier, 63);
  // From the top: six bits of multiplier, two of iterations, eight of Y offset and eight of X
  // offset. Here 37 * 4 + 2 = 0x96, so the packed value is 0x96ABCD.
  k.SetKey((37 << 18) | (2 << 16) | (0xAB << 8) | 0xCD);
  EXPECT_EQ(k.XOffset, 0xCD);
  EXPECT_EQ(k.YOffset, 0xAB);
  EXPECT_EQ(k.Iterations, 2);
  EXPECT_EQ(k.Multiplier, 37);
}

TEST(TSubKey, SetSubKeyReplacesOneField) {
  TSubKey k;
  k.SetKey(0x123456);
  k.SetSubKey(0, 0xAA);
  EXPECT_EQ(k.Value, 0x1234AA);
  EXPECT_EQ(k.XOffset, 0xAA);
  k.SetSubKey(1, 0xBB);
  EXPECT_EQ(k.Value, 0x12BBAA);
  // The top byte 0x12 holds multiplier 4 and iterations 2. Setting iterations to 1 gives 4 * 4 + 1
  // = 0x11, so the multiplier sharing that byte must survive.
  k.SetSubKey(2, 1);
  EXPECT_EQ(k.Value, 0x11BBAA);
  EXPECT_EQ(k.Iterations, 1);
  // Kinds outside 0 to 2 are ignored without an error.
  for (int32_t Kind : {3, -1}) {
    k.SetSubKey(Kind, 0x77);
    EXPECT_EQ(k.Value, 0x11BBAA);
    EXPECT_EQ(k.XOffset, 0xAA);
    EXPECT_EQ(k.YOffset, 0xBB);
  }
}

class Side : public ::testing::Test {
 protected:
  TSBoxes Boxes;
  TKeyScheduleSide Left{&Boxes, sdLeft};
  TKeyScheduleSide Right{&Boxes, sdRight};
};

TEST_F(Side, HandshakeAnswers) {
  TKeyScheduleSide OtherLeft(&Boxes, sdLeft);
  EXPECT_EQ(Left.ThisIsTheOtherSide(nullptr), IDontKnowYou);
  EXPECT_EQ(Left.ThisIsTheOtherSide(&OtherLeft), GetOutOfMySide);
  EXPECT_EQ(Left.OtherSide, nullptr);
  EXPECT_EQ(Left.ThisIsTheOtherSide(&Right), HowDoYouDo);
  EXPECT_EQ(Left.OtherSide, &Right);
  // The introduction works one way: Left now knows Right, but Right needs its own call before it
  // can use Left.
  EXPECT_EQ(Right.OtherSide, nullptr);
}

// The first word is the most significant: 0x12345679 shifted right by one is 0x091A2B3C, and the 1
// that falls out returns as the top bit, giving 0x891A2B3C.
TEST_F(Side, RorRotatesTheWordsAsOneNumber) {
  struct Case {
    std::vector<uint16_t> In, Out;
  };
  const Case Cases[] = {
      {{0x1234, 0x5679}, {0x891A, 0x2B3C}},
      {{0x8001}, {0xC000}},
      {{0x0001, 0x0000}, {0x0000, 0x8000}},
      {{0x0000, 0x0001}, {0x8000, 0x0000}},
  };
  for (const Case& c : Cases) {
    TMemoryStream s;
    SetWords(s, c.In);
    Left.ROR(s);
    EXPECT_EQ(Words(s), c.Out);
    EXPECT_EQ(s.Position(), 0);
  }
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  EXPECT_EQ(MessageOf([&] { Left.ROR(s); }), "ROR wrong input size");
  TMemoryStream Empty;
  EXPECT_THROW(Left.ROR(Empty), EReadError);
}

TEST_F(Side, XorStreamWithStartsAtThePosition) {
  TMemoryStream s;
  SetWords(s, {0x0001, 0x0002, 0x0003});
  s.SetPosition(2);
  Left.XorStreamWith(s, 0xFF00);
  EXPECT_EQ(Words(s), (std::vector<uint16_t>{0x0001, 0xFF02, 0xFF03}));
  EXPECT_EQ(s.Position(), 0);
  // The position is 0 again, so this overwrites a byte and the size stays 6; cutting it to 5 is
  // what makes the length odd.
  s.WriteBuffer("x", 1);
  s.SetSize(5);
  EXPECT_EQ(MessageOf([&] { Left.XorStreamWith(s, 1); }), "XorStreamWith wrong input size");
}

TEST_F(Side, InitializeSumsTheWordsIntoTheSeed) {
  Left.Initialize(std::string("\x01\x02\x03\x04", 4));
  const uint16_t Sum = 0x0201 + 0x0403;
  EXPECT_EQ(Left.Seeds[0], Sum);
  // After Initialize the first derived seed uses 4 as the second argument, while SetSeed uses 0
  // for the same sum, 0x0604. The two routes to a seed are not interchangeable.
  EXPECT_EQ(Left.Seeds[1], Boxes.ISBox(Sum, 4));
  EXPECT_EQ(Left.Seeds[2], Boxes.ISBox(Left.Seeds[1], 0));
  EXPECT_EQ(Left.Seeds[3], Boxes.ISBox(Left.Seeds[2], 0));
  Right.SetSeed(Sum);
  EXPECT_EQ(Right.Seeds[1], Boxes.ISBox(Sum, 0));
  EXPECT_EQ(Left.KeyStream->Size(), 4);
  EXPECT_EQ(Left.KeyStream->Position(), 4);  // the words were read back from the start
  EXPECT_THROW(Left.Initialize("abc"), Exception);
  EXPECT_THROW(Left.Initialize(std::string(50, 'a')), Exception);
}

TEST_F(Side, RoundNeedsEvenStreamAndAPartner) {
  Left.Initialize("abcd");
  EXPECT_THROW(
      {
        uint16_t h;
        Left.DoRoundToGetSubKey(0, h);
      },
      Exception);
  ASSERT_EQ(Left.ThisIsTheOtherSide(&Right), HowDoYouDo);
  // Shortens the stream directly, since Initialize refuses a text of odd length.
  Left.KeyStream->SetSize(3);
  uint16_t h;
  EXPECT_EQ(MessageOf([&] { Left.DoRoundToGetSubKey(0, h); }),
            "El stream debe tener longitud par.");
}

// A seed argument of 0 means "keep the current seeds", so 0 cannot be used to set a seed of zero
// here. Selectors are taken from the partner's seeds one place further on, which is why Right is
// seeded before the round.
TEST_F(Side, ZeroSeedKeepsTheSeedsAndNonZeroReseeds) {
  ASSERT_EQ(Left.ThisIsTheOtherSide(&Right), HowDoYouDo);
  Left.Initialize("abcdefgh");
  Right.SetSeed(0x4242);
  const uint16_t Seeds0 = Left.Seeds[0];
  uint16_t h;
  Left.DoRoundToGetSubKey(0, h);
  EXPECT_EQ(Left.Seeds[0], Seeds0);
  EXPECT_EQ(Left.Selectors[0], Right.Seeds[1]);
  EXPECT_EQ(Left.Selectors[2], Right.Seeds[3]);
  Left.DoRoundToGetSubKey(0x1111, h);
  EXPECT_EQ(Left.Seeds[0], 0x1111);
}

// Initialize accepts an empty text, so the error surfaces only when a round is run.
TEST_F(Side, EmptyTextGetsSeedZeroAndFailsInItsFirstRound) {
  ASSERT_EQ(Left.ThisIsTheOtherSide(&Right), HowDoYouDo);
  Left.Initialize("");
  EXPECT_EQ(Left.Seeds[0], 0);
  uint16_t h;
  EXPECT_THROW(Left.DoRoundToGetSubKey(0, h), Exception);
}

}  // namespace
}  // namespace norvane
