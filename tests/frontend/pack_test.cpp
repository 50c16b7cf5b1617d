#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "norvane/frontend/pack.h"
#include "norvane/host/memory_stream.h"

namespace norvane {
namespace {

TEST(Pack, KnownGroups) {
  struct Case {
    RPackE Group;
    std::string Chars;
  };
  const Case Cases[] = {{{0, 0, 0}, ";;;;"},
                        {{255, 255, 255}, "zzzz"},
                        {{'a', 'b', 'c'}, std::string{92, 68, 113, 83}},
                        {{1, 0, 0}, "<;;;"},
                        {{0, 0, 0x80}, ";;;["}};
  for (const Case& c : Cases) {
    std::string Text = "x";
    WriteThePack(Text, c.Group);
    EXPECT_EQ(Text, "x" + c.Chars);
    TMemoryStream s;
    UnWriteThePack(
        s, RPackS{static_cast<uint8_t>(c.Chars[0] - 59), static_cast<uint8_t>(c.Chars[1] - 59),
                  static_cast<uint8_t>(c.Chars[2] - 59), static_cast<uint8_t>(c.Chars[3] - 59)});
    ASSERT_EQ(s.Size(), 3);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    EXPECT_EQ(p[0], c.Group.Byte1);
    EXPECT_EQ(p[1], c.Group.Byte2);
    EXPECT_EQ(p[2], c.Group.Byte3);
  }
}

// Every one of the 2^24 groups: four characters in ";".."z" that spell its 6-bit digits,
// least significant first, and UnWriteThePack gives the group back.
TEST(Pack, EveryGroupRoundTrips) {
  std::string Text;
  TMemoryStream s;
  uint32_t Failures = 0;
  for (uint32_t v = 0; v < (1u << 24) && Failures < 5; ++v) {
    Text.clear();
    WriteThePack(Text, RPackE{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16)});
    bool Ok = Text.size() == 4;
    RPackS Digits{};
    uint8_t* d[4] = {&Digits.Digit1, &Digits.Digit2, &Digits.Digit3, &Digits.Digit4};
    for (int k = 0; Ok && k < 4; ++k) {
      Ok = static_cast<uint8_t>(Text[k]) == 59 + ((v >> (6 * k)) & 63);
      *d[k] = static_cast<uint8_t>(Text[k] - 59);
    }
    s.SetPosition(0);
    UnWriteThePack(s, Digits);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    Ok = Ok && s.Position() == 3 && (p[0] | (p[1] << 8) | (p[2] << 16)) == static_cast<int>(v);
    if (!Ok) {
      ++Failures;
      ADD_FAILURE() << "group " << v;
    }
  }
}

// Digits of 64 or more (from characters outside the alphabet) are not rejected; the digits
// that the byte formulas mask are cut, the others wrap modulo 256.
TEST(Pack, OutOfRangeDigitsWrap) {
  struct Case {
    RPackS Digits;
    uint8_t B1, B2, B3;
  };
  const Case Cases[] = {
      {{200, 0, 0, 0}, 200, 0, 0},     // Digit1 is added whole
      {{200, 3, 0, 0}, 136, 0, 0},     // 200 + 192 wraps
      {{0, 0xFF, 0, 0}, 0xC0, 15, 0},  // Digit2 keeps bits 0-5
      {{0, 0, 0xFF, 0}, 0, 0xF0, 3},   // Digit3 keeps bits 0-5
      {{0, 0, 0, 0xFF}, 0, 0, 0xFC},   // Digit4 shifted by 2, modulo 256
      {{0, 0, 0, 64}, 0, 0, 0},
  };
  for (const Case& c : Cases) {
    TMemoryStream s;
    UnWriteThePack(s, c.Digits);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    EXPECT_EQ(p[0], c.B1);
    EXPECT_EQ(p[1], c.B2);
    EXPECT_EQ(p[2], c.B3);
  }
}

}  // namespace
}  // namespace norvane
