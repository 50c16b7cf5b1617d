/*
 * Checks the block cipher from byte order and XOR through a single round to whole encryptions
 * under a key. Hex text is loaded into a block of four 16-bit words, passed through the cipher and
 * written back as hex for comparison. Fixed answers pin the exact output, while seeded random keys
 * and blocks check that deciphering and enciphering undo each other in both orders. The key set
 * last stays in force for later blocks, so several tests reuse one cipher to expose state left by
 * an earlier key or block.
 */
#include "norvane/core/vesk_cipher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "known_answers.h"
#include "norvane/host/exception.h"
#include "tests/support/hex.h"

namespace norvane {
namespace {

using test::FromHex;
using test::ToHex;

// Needs at least 16 hex digits, since eight bytes are read. The temporary buffer lives until the
// end of the full expression, long enough for the load.
TDataBlock BlockOf(const std::string& Hex) {
  return LoadDataBlock(FromHex(Hex).data());
}

std::string HexOf(const TDataBlock& b) {
  uint8_t Bytes[8];
  StoreDataBlock(b, Bytes);
  return ToHex(Bytes, 8);
}

// Lengths cover the full accepted range, 6 to 48, and the bytes include zero and values from 0x80
// up. The distribution works on int because the standard does not allow character types there.
std::string RandomKey(std::mt19937& Rng) {
  std::uniform_int_distribution<int> Length(6, 48), Byte(0, 255);
  std::string Key(static_cast<size_t>(Length(Rng)), '\0');
  for (char& c : Key) c = static_cast<char>(Byte(Rng));
  return Key;
}

TDataBlock RandomBlock(std::mt19937& Rng) {
  TDataBlock b;
  for (uint16_t& w : b.Words) w = static_cast<uint16_t>(Rng());
  return b;
}

// Reaches the protected rounds.
class RoundCipher : public TVeskCipher {
 public:
  using TVeskCipher::DoRoundD;
  using TVeskCipher::DoRoundE;
};

TEST(TDataBlock, WordsAreLowByteFirst) {
  const uint8_t Bytes[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  const TDataBlock b = LoadDataBlock(Bytes);
  EXPECT_EQ(b.Words[0], 1);
  EXPECT_EQ(b.Words[1], 0);
  const TDataBlock c = BlockOf("3412785634120100");
  EXPECT_EQ(c.Words[0], 0x1234);
  // Bytes 78 56 make 0x5678: the digits of each pair of bytes appear swapped in the word.
  EXPECT_EQ(c.Words[1], 0x5678);
  EXPECT_EQ(c.Words[3], 0x0001);
  EXPECT_EQ(HexOf(c), "3412785634120100");
}

TEST(XorData, CombinesAllEightBytes) {
  const TDataBlock a = BlockOf("0102030405060708"), b = BlockOf("f0e0d0c0b0a09080");
  EXPECT_EQ(HexOf(XorData(a, b)), "f1e2d3c4b5a69788");
  EXPECT_EQ(XorData(a, b), XorData(b, a));
  EXPECT_EQ(HexOf(XorData(a, a)), "0000000000000000");
  EXPECT_EQ(XorData(a, TDataBlock{}), a);
  TDataBlock c = a;
  c = XorData(c, b);
  EXPECT_EQ(c, XorData(a, b));
}

TEST(TVeskCipher, KnownAnswers) {
  TVeskCipher v;
  for (const auto& k : test::kKnownKeys) {
    v.SetStringKey(k.Key);
    for (const auto& pair : k.Blocks) {
      // One cipher takes each key in turn, so a key change that left part of the previous subkeys
      // in place would fail here.
      EXPECT_EQ(HexOf(v.Encipher(BlockOf(pair[0]))), pair[1]) << k.Key;
      EXPECT_EQ(HexOf(v.Decipher(BlockOf(pair[1]))), pair[0]) << k.Key;
    }
  }
}

TEST(TVeskCipher, FreshInstanceUsesZeroSubKeys) {
  TVeskCipher v;
  EXPECT_EQ(HexOf(v.Encipher(BlockOf(test::kNoKeyBlock[0]))), test::kNoKeyBlock[1]);
  std::mt19937 Rng(7);
  for (int i = 0; i < 200; ++i) {
    const TDataBlock b = RandomBlock(Rng);
    EXPECT_EQ(v.Decipher(v.Encipher(b)), b);
    // Deciphering first must work too: the two calls are inverses on any block, not just on blocks
    // that came from Encipher.
    EXPECT_EQ(v.Encipher(v.Decipher(b)), b);
  }
}

TEST(TVeskCipher, FreshRoundIsOffsetsZeroAndFactorOne) {
  RoundCipher v;
  v.RoundKey->SetKey(0);
  // Must follow SetKey, which unpacks 0 into a multiplier of 0 and would overwrite this one.
  v.RoundKey->Multiplier = 1;
  const TDataBlock in = BlockOf("0102030405060708");
  const TDataBlock out = v.DoRoundE(in);
  const uint16_t a = in.Words[0], b = in.Words[1], c = in.Words[2], d = in.Words[3];
  // With a = 0x0201, b = 0x0403, c = 0x0605 and d = 0x0807, words a and c pass through unchanged
  // to places 3 and 1. That makes the round reversible: both table values can be looked up again,
  // and XOR then recovers b and d.
  EXPECT_EQ(out.Words[0], static_cast<uint16_t>(FMem[c] ^ d ^ FMem[a]));
  EXPECT_EQ(out.Words[1], c);
  EXPECT_EQ(out.Words[2], static_cast<uint16_t>(FMem[a] ^ b));
  EXPECT_EQ(out.Words[3], a);
  EXPECT_EQ(v.DoRoundD(out), in);
}

TEST(TVeskCipher, RoundTripsUnderRandomKeys) {
  std::mt19937 Rng(2024);
  TVeskCipher v;
  for (int k = 0; k < 40; ++k) {
    const std::string Key = RandomKey(Rng);
    v.SetStringKey(Key);
    for (int i = 0; i < 50; ++i) {
      const TDataBlock b = RandomBlock(Rng);
      const TDataBlock e = v.Encipher(b);
      ASSERT_EQ(v.Decipher(e), b);
      ASSERT_EQ(v.Encipher(v.Decipher(b)), b);
      // Enciphers b again after other blocks have gone through, so the result must depend on the
      // key and the block alone.
      ASSERT_EQ(v.Encipher(b), e) << "no state is carried from block to block";
    }
  }
}

TEST(TVeskCipher, ResultMayBeStoredOverTheInput) {
  TVeskCipher v;
  v.SetStringKey("in place key");
  const TDataBlock b = BlockOf("0011223344556677");
  TDataBlock x = b;
  x = v.Encipher(x);
  EXPECT_EQ(x, v.Encipher(b));
  x = v.Decipher(x);
  EXPECT_EQ(x, b);
}

// A short key is reported with the cipher's own text, not the one the key schedule uses, while a
// long key gets the schedule's wording.
TEST(TVeskCipher, KeyLengthLimits) {
  TVeskCipher v;
  v.SetStringKey("secret");
  const TDataBlock Plain = BlockOf("0102030405060708");
  const TDataBlock Before = v.Encipher(Plain);
  struct Case {
    std::string Key;
    const char* Message;
  };
  for (const Case& c :
       {Case{"12345", "WARNING!: Zavidiz Cypher requires a key of at least six characters."},
        Case{"", "WARNING!: Zavidiz Cypher requires a key of at least six characters."},
        Case{std::string(49, 'x'), "Key must be shorter than 48 characters."}}) {
    try {
      v.SetStringKey(c.Key);
      // Records the failure without throwing, so the handler below does not swallow it and the
      // remaining cases still run.
      ADD_FAILURE() << "accepted a key of " << c.Key.size();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_EQ(v.Encipher(Plain), Before) << "the subkeys in force stay";
  }
  v.SetStringKey("123456");
  v.SetStringKey(std::string(48, 'x'));
  EXPECT_NE(v.Encipher(Plain), Before);
}

TEST(TVeskCipher, KeysAreWholeByteStrings) {
  TVeskCipher a, b;
  // The explicit length keeps the bytes after the zero; built from the literal alone, the string
  // would end at "abc". The two keys differ only in their last byte, so a key read as a C string
  // could not tell them apart.
  a.SetStringKey(std::string("abc\0def", 7));
  b.SetStringKey(std::string("abc\0deg", 7));
  const TDataBlock Plain{};
  EXPECT_NE(a.Encipher(Plain), b.Encipher(Plain));
}

}  // namespace
}  // namespace norvane
