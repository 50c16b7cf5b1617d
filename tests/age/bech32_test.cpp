// Bech32 decoding: checksums, the human-readable part, case, the regrouping into bytes, and
// the recipient's reasons for a refusal.
#include "norvane/age/bech32.h"

#include <gtest/gtest.h>

#include <string>

namespace norvane::age {
namespace {

// Valid strings of the Bech32 reference, in both cases.
TEST(Bech32, ReferenceStringsDecode) {
  struct Case {
    const char* Text;
    const char* Hrp;
    size_t Bytes;
  };
  const Case cases[] = {
      {"A12UEL5L", "a", 0},
      {"a12uel5l", "a", 0},
      {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", "abcdef", 20},
      {"ABCDEF1QPZRY9X8GF2TVDW0S3JN54KHCE6MUA7LMQQQXW", "abcdef", 20},
  };
  for (const Case& c : cases) {
    TBech32 out;
    EXPECT_EQ(Bech32Decode(c.Text, out), nullptr) << c.Text;
    EXPECT_EQ(out.Hrp, c.Hrp) << c.Text;
    EXPECT_EQ(out.Data.size(), c.Bytes) << c.Text;
  }
  // The data part of the third is the alphabet in order: 0, 1, ..., 31 as 5-bit groups.
  TBech32 out;
  ASSERT_EQ(Bech32Decode("abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", out), nullptr);
  EXPECT_EQ(out.Data[0], 0x00);
  EXPECT_EQ(out.Data[1], 0x44);   // 00000 00001 00010 0...: 0000 0000 | 0100 0100
  EXPECT_EQ(out.Data[19], 0xdf);  // ...1 11110 11111: the last three bits of 30, then 31
}

TEST(Bech32, RefusesDamagedStrings) {
  struct Case {
    std::string Text;
    const char* Reason;
  };
  const Case cases[] = {
      {"pzry9x0s0muk", "no separator '1'"},
      {"1pzry9x0s0muk", "an empty human-readable part"},
      {"x1b4n0q5v", "a character outside the Bech32 alphabet"},  // 'b' is not in it
      {"li1dgmt3", "too short for its checksum"},
      {"a12uel5m", "the checksum does not match (a character is wrong or missing)"},
      {"a12Uel5l", "mixed upper and lower case"},
      {std::string("a1\x7f") + "2uel5l", "a character that Bech32 does not use"},
      {"a1 2uel5l", "a character that Bech32 does not use"},
      // One group (5 bits) cannot make a byte.
      {"a1rlm0daw", "its groups do not make whole bytes"},
  };
  for (const Case& c : cases) {
    TBech32 out;
    const char* reason = Bech32Decode(c.Text, out);
    ASSERT_NE(reason, nullptr) << c.Text;
    EXPECT_STREQ(reason, c.Reason) << c.Text;
  }
}

// A recipient printed by age-keygen (the documented example of the format).
constexpr const char* kRecipient = "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";

TEST(Bech32, RecipientOfTheFormatDocumentDecodes) {
  TX25519Key key;
  EXPECT_EQ(ParseRecipient(kRecipient, key), nullptr);
  std::string upper(kRecipient);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TX25519Key again;
  EXPECT_EQ(ParseRecipient(upper, again), nullptr);
  EXPECT_EQ(key, again);
}

TEST(Bech32, RecipientRefusals) {
  struct Case {
    std::string Text;
    std::string Reason;  // the start of it
  };
  std::string flipped(kRecipient);
  flipped[10] = flipped[10] == 'q' ? 'p' : 'q';
  const Case cases[] = {
      {flipped, "the checksum does not match"},
      {std::string(kRecipient).substr(0, 61), "the checksum does not match"},
      {"AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX",
       "this is an age identity (a secret key)"},
      {"a12uel5l", "not an X25519 recipient"},  // another human-readable part
      {"abcdef1qpzry9x8gf2tvdw0s3jn54khce6mua7lmqqqxw", "not an X25519 recipient"},
      {"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJ", "an SSH key"},
      {"", "no separator '1'"},
  };
  for (const Case& c : cases) {
    TX25519Key key;
    const char* reason = ParseRecipient(c.Text, key);
    ASSERT_NE(reason, nullptr) << c.Text;
    EXPECT_EQ(std::string(reason).substr(0, c.Reason.size()), c.Reason) << c.Text;
    // A refusal never quotes the text (it may be a secret key).
    EXPECT_EQ(std::string(reason).find("GFPYYSJZ"), std::string::npos);
  }
}

// Keys of 32 bytes 0, 1, ..., 31 and of 31 bytes, and the 32 bytes with a padding bit set,
// all with valid checksums.
TEST(Bech32, RecipientLengthAndPadding) {
  TX25519Key key;
  ASSERT_EQ(ParseRecipient("age1qqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc0savhh7m", key),
            nullptr);
  for (size_t i = 0; i < key.size(); ++i) EXPECT_EQ(key[i], i);
  const char* reason =
      ParseRecipient("age1qqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc535lh4", key);
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason, "its key is not 32 bytes long");
  reason = ParseRecipient("age1qqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc03q6rzrf", key);
  ASSERT_NE(reason, nullptr);
  EXPECT_STREQ(reason, "its groups do not make whole bytes");
}

}  // namespace
}  // namespace norvane::age
