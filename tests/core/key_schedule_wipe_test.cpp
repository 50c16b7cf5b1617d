// The key schedule leaves no key bytes behind: every freed block is searched for the key,
// its padded halves, a side's stream and the subkeys (tests/support/allocation_hook.h),
// and a schedule that remembers a new key holds nothing of the key it replaced.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "norvane/core/key_schedule.h"
#include "norvane/core/key_schedule_side.h"
#include "tests/support/allocation_hook.h"

namespace norvane {
namespace {

// A key of Length distinct-looking bytes that no other block of the program holds.
std::string KeyOf(size_t Length) {
  std::string Key(Length, '\0');
  for (size_t i = 0; i < Length; ++i) Key[i] = static_cast<char>(0xA7 ^ (i * 37 + 11));
  return Key;
}

std::string_view BytesOf(const TKeyScheduleSide& Side) {
  return {static_cast<const char*>(Side.KeyStream->Memory()),
          static_cast<size_t>(Side.KeyStream->Size())};
}

bool Holds(const void* Object, size_t Size, std::string_view Pattern) {
  const std::string_view Bytes(static_cast<const char*>(Object), Size);
  return Bytes.find(Pattern) != std::string_view::npos;
}

// A schedule built in storage zeroed beforehand, so that a search over its bytes reads its
// padding as defined bytes too (any key byte written there is still found).
class TZeroedSchedule {
 public:
  explicit TZeroedSchedule(TSBoxes* Boxes) : FSchedule(new (FStorage) TKeySchedule(Boxes)) {}
  ~TZeroedSchedule() { std::destroy_at(FSchedule); }
  TZeroedSchedule(const TZeroedSchedule&) = delete;
  TZeroedSchedule& operator=(const TZeroedSchedule&) = delete;
  TKeySchedule& operator*() { return *FSchedule; }

 private:
  alignas(TKeySchedule) unsigned char FStorage[sizeof(TKeySchedule)] = {};
  TKeySchedule* FSchedule;
};

class KeyScheduleWipe : public ::testing::Test {
 protected:
  TSBoxes Boxes;
  ~KeyScheduleWipe() override { test::StopWatching(); }
};

TEST_F(KeyScheduleWipe, TheScanSeesAFreedCopyOfTheKey) {
  const std::string Key = KeyOf(40);
  test::Watch({Key});
  delete new std::string(Key);
  test::StopWatching();
  EXPECT_EQ(test::BlocksHolding(0), 1);
}

TEST_F(KeyScheduleWipe, ComputeSubKeysOfFreesNoCopyOfTheKeyOrItsHalves) {
  // Halves of 4 bytes (kept inside the strings) up to 24 (on the heap); 46 characters are
  // padded to 48, 29 to 32.
  for (size_t Length : {6, 7, 24, 29, 31, 46, 48}) {
    const std::string Key = KeyOf(Length);
    const size_t Half = (Length + 3) / 4 * 2;
    const std::string LeftText = Key.substr(0, Half);
    const std::string RightText = Key.substr(Half) + std::string(2 * Half - Length, 'R');
    TKeySchedule Schedule(&Boxes);
    test::Watch({Key, LeftText, RightText});
    EXPECT_TRUE(Schedule.ComputeSubKeysOf(Key));
    test::StopWatching();
    EXPECT_EQ(test::BlocksHolding(0), 0) << Length;
    EXPECT_EQ(test::BlocksHolding(1), 0) << Length;
    EXPECT_EQ(test::BlocksHolding(2), 0) << Length;
  }
}

TEST_F(KeyScheduleWipe, ASideFreesNoCopyOfItsStream) {
  const std::string Text = KeyOf(24);
  // Just initialised: the stream holds the text itself.
  {
    auto* Side = new TKeyScheduleSide(&Boxes, sdLeft);
    Side->Initialize(Text);
    test::Watch({Text});
    delete Side;
    test::StopWatching();
    EXPECT_EQ(test::BlocksHolding(0), 0);
  }
  // After rounds: the stream holds what the rounds made of the text.
  {
    TKeyScheduleSide Partner(&Boxes, sdRight);
    auto* Side = new TKeyScheduleSide(&Boxes, sdLeft);
    ASSERT_EQ(Side->ThisIsTheOtherSide(&Partner), HowDoYouDo);
    Side->Initialize(Text);
    uint16_t Half, Seed = 0;
    for (int r = 0; r < 3; ++r) Seed = Side->DoRoundToGetSubKey(Seed, Half);
    const std::string Scrambled(BytesOf(*Side));
    ASSERT_NE(Scrambled, Text);
    test::Watch({Scrambled});
    delete Side;
    test::StopWatching();
    EXPECT_EQ(test::BlocksHolding(0), 0);
  }
  // Initialised again with a longer text: the stream grows, and its old buffer is freed.
  {
    TKeyScheduleSide Side(&Boxes, sdLeft);
    const std::string Short = Text.substr(0, 6), Long(48, 'L');
    Side.Initialize(Short);
    test::Watch({Short});
    Side.Initialize(Long);
    test::StopWatching();
    EXPECT_EQ(test::BlocksHolding(0), 0);
    EXPECT_EQ(BytesOf(Side), Long);
  }
}

TEST_F(KeyScheduleWipe, ADestroyedScheduleFreesNeitherItsSubKeysNorItsKey) {
  const std::string Key = KeyOf(20);
  auto* Schedule = new TKeySchedule(&Boxes);
  ASSERT_TRUE(Schedule->ComputeSubKeysOf(Key));
  const std::string SubKeys(reinterpret_cast<const char*>(Schedule->SubKeys + 1),
                            16 * sizeof(int32_t));
  test::Watch({Key, SubKeys});
  delete Schedule;
  test::StopWatching();
  EXPECT_EQ(test::BlocksHolding(0), 0);
  EXPECT_EQ(test::BlocksHolding(1), 0);
}

TEST_F(KeyScheduleWipe, ARememberedKeyLeavesNothingWhenReplaced) {
  const std::string First = KeyOf(40), Second = "second";
  TZeroedSchedule Zeroed(&Boxes);
  TKeySchedule& Schedule = *Zeroed;
  ASSERT_TRUE(Schedule.ComputeSubKeysOf(First));
  const std::string FirstSubKeys(reinterpret_cast<const char*>(Schedule.SubKeys + 1),
                                 16 * sizeof(int32_t));
  ASSERT_TRUE(Holds(&Schedule, sizeof Schedule, First));  // what the search looks for
  ASSERT_TRUE(Schedule.ComputeSubKeysOf(Second));
  // Neither any part of the first key beyond the second's length nor its subkeys.
  EXPECT_FALSE(Holds(&Schedule, sizeof Schedule, First.substr(Second.size(), 8)));
  EXPECT_FALSE(Holds(&Schedule, sizeof Schedule, First.substr(32, 8)));
  EXPECT_FALSE(Holds(&Schedule, sizeof Schedule, std::string_view(FirstSubKeys).substr(0, 8)));
  EXPECT_TRUE(Holds(&Schedule, sizeof Schedule, Second));
}

}  // namespace
}  // namespace norvane
