#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "test_support.h"

namespace norvane {
namespace {

using test::Bytes;

const std::string kStringKey = "a key of some length";
const char kNoDot[] = "Decoding string error: '.' not found in header.";
const char kHeaderError[] = "Decoding string error: header error.";
const char kVersion[] = "Incorrect version header";

// The printable line for a byte form, written from the format's definition: 24-bit groups,
// first byte least significant, cut into 6-bit digits shown as ";" + digit.
std::string EncodeLine(const Bytes& Form, long long Size) {
  std::string Line = "EHeader: 0,1,1," + std::to_string(Size) + ".";
  for (size_t i = 0; i < Form.size(); i += 3) {
    uint32_t v = 0;
    for (size_t k = 0; k < 3 && i + k < Form.size(); ++k) v |= uint32_t{Form[i + k]} << (8 * k);
    for (int k = 0; k < 4; ++k) Line += static_cast<char>(';' + ((v >> (6 * k)) & 63));
  }
  return Line;
}

Bytes ByteForm(int32_t Version, const std::string& Text, uint8_t Mode) {
  Bytes b(12 + (Text.size() + 7) / 8 * 8, 0);
  for (int k = 0; k < 4; ++k) {
    b[k] = static_cast<uint8_t>(static_cast<uint32_t>(Version) >> (8 * k));
    b[4 + k] = static_cast<uint8_t>(Text.size() >> (8 * k));
  }
  b[8] = Mode;
  std::copy(Text.begin(), Text.end(), b.begin() + 12);
  return b;
}

std::string Message(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST(StringFormat, LineMatchesTheByteFormDefinition) {
  // Short texts and texts around the size up to which the byte form is built on the stack
  // (a byte form of 512 bytes with the IV's room), and far beyond.
  std::mt19937 Rng(37);
  std::vector<std::string> Texts = {"Attack at dawn, bring the long ladder"};
  for (const size_t n : {1, 8, 484, 485, 492, 493, 500, 3001}) {
    std::string t(n, ' ');
    for (auto& c : t) c = static_cast<char>(Rng());
    Texts.push_back(t);
  }
  for (const TCipherMode Mode : {cmECB, cmCBC, cmCFB, cmOFB}) {
    for (const std::string& Text : Texts) {
      SCOPED_TRACE(std::to_string(int{Mode}) + ", " + std::to_string(Text.size()) + " bytes");
      TZavidizCipher z;
      z.CipherMode = Mode;
      z.InitVect = TDataBlock{{0x1111, 0x2222, 0x3333, 0x4444}};
      const Bytes Plain = ByteForm(1, Text, Mode);
      const Bytes Data = test::ReferenceEncipher(kStringKey, Mode, z.InitVect,
                                                 Bytes(Plain.begin() + 12, Plain.end()));
      Bytes Form(12 + Data.size());
      std::copy(Plain.begin(), Plain.begin() + 12, Form.begin());
      std::copy(Data.begin(), Data.end(), Form.begin() + 12);
      EXPECT_EQ(z.CipherString(Text, kStringKey),
                EncodeLine(Form, static_cast<long long>(Form.size())));
    }
  }
}

TEST(StringFormat, Lengths) {
  struct Case {
    size_t TextLength;
    TCipherMode Mode;
    int Size;
    size_t LineLength;
  };
  const Case Cases[] = {{5, cmECB, 20, 46}, {5, cmCBC, 28, 58}, {1, cmECB, 20, 46},
                        {8, cmECB, 20, 46}, {9, cmECB, 28, 58}, {16, cmOFB, 36, 66}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.TextLength);
    TZavidizCipher z;
    z.CipherMode = c.Mode;
    z.InitVect.Words[2] = 77;
    const std::string Text(c.TextLength, 'q');
    const std::string Line = z.CipherString(Text, kStringKey);
    EXPECT_EQ(Line.size(), c.LineLength);
    EXPECT_EQ(Line.substr(0, Line.find('.') + 1), "EHeader: 0,1,1," + std::to_string(c.Size) + ".");
    for (size_t i = Line.find('.') + 1; i < Line.size(); ++i) {
      EXPECT_GE(Line[i], ';');
      EXPECT_LE(Line[i], 'z');
    }
    // DecipherString gives the filled blocks and one more zero; DecipherText the text.
    TZavidizCipher d;
    const std::string Back = d.DecipherString(Line, kStringKey, false);
    const size_t Filled = (c.TextLength + 7) / 8 * 8;
    EXPECT_EQ(Back, Text + std::string(Filled - c.TextLength + 1, '\0'));
    EXPECT_EQ(d.DecipherText(Line, kStringKey, false), Text);
    EXPECT_EQ(d.CipherMode, c.Mode);
  }
}

TEST(StringFormat, EmptyText) {
  TZavidizCipher z;
  z.CipherMode = cmCBC;  // neither the key nor the IV is looked at
  EXPECT_EQ(z.CipherString("", "x"), "");
}

TEST(StringFormat, CipherStringErrors) {
  TZavidizCipher z;
  EXPECT_EQ(Message([&] { z.CipherString("text", "12345"); }),
            "WARNING!: Zavidiz Cypher requires a key of at least six characters.");
  z.CipherMode = cmOFB;
  EXPECT_EQ(Message([&] { z.CipherString("text", kStringKey); }),
            "You must set and Initialization Vector in this mode of operation.");
  // A mode outside the four would leave the text in clear: refused.
  z.CipherMode = static_cast<TCipherMode>(9);
  EXPECT_EQ(Message([&] { z.CipherString("text", kStringKey); }),
            "CipherString: unknown cipher mode 9; the text was not enciphered.");
}

// A mode outside the four: the key's own errors still come first, and no subkeys are
// computed for a text that is refused.
TEST(StringFormat, UnknownModeComputesNoSubKeys) {
  struct Case {
    std::string Key;
    std::string Expected;
  };
  const Case Cases[] = {
      {"12345", "WARNING!: Zavidiz Cypher requires a key of at least six characters."},
      {std::string(49, 'k'), "Key must be shorter than 48 characters."},
      {"sixchr", "CipherString: unknown cipher mode 4; the text was not enciphered."},
      {std::string(48, 'k'), "CipherString: unknown cipher mode 4; the text was not enciphered."},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Key);
    TZavidizCipher z;
    z.SetStringKey(kStringKey);
    const std::vector<int32_t> Before(std::begin(z.KeySchedule->SubKeys),
                                      std::end(z.KeySchedule->SubKeys));
    z.CipherMode = static_cast<TCipherMode>(4);
    EXPECT_EQ(Message([&] { z.CipherString("text", c.Key); }), c.Expected);
    EXPECT_EQ(
        std::vector<int32_t>(std::begin(z.KeySchedule->SubKeys), std::end(z.KeySchedule->SubKeys)),
        Before);
  }
}

TEST(StringFormat, TextsWithZeroBytesRoundTrip) {
  std::mt19937 Rng(99);
  for (int Trial = 0; Trial < 40; ++Trial) {
    TZavidizCipher z;
    z.CipherMode = static_cast<TCipherMode>(Rng() % 4);
    z.InitVect = test::RandomIv(Rng);
    const std::string Key = test::RandomKey(Rng);
    std::string Text(1 + Rng() % 300, '\0');
    for (auto& c : Text) c = static_cast<char>(Rng() % 3 == 0 ? 0 : Rng());
    const std::string Line = z.CipherString(Text, Key);
    TZavidizCipher d;
    EXPECT_EQ(d.DecipherText(Line, Key, false), Text);
    EXPECT_EQ(d.DecipherString(Line, Key, true).substr(0, Text.size()), Text);
  }
}

TEST(StringFormat, ModeComesFromTheLine) {
  TZavidizCipher z;
  z.CipherMode = cmCBC;
  z.InitVect = TDataBlock{{1, 2, 3, 4}};
  const std::string Line = z.CipherString("hello", kStringKey);
  TZavidizCipher d;
  ASSERT_EQ(d.CipherMode, cmECB);
  d.InitVect = TDataBlock{{9, 9, 9, 9}};  // plays no part
  EXPECT_EQ(d.DecipherString(Line, kStringKey, false), std::string("hello\0\0\0\0", 9));
  EXPECT_EQ(d.CipherMode, cmCBC);
  // The mode is set from the line even when the key then fails.
  TZavidizCipher e;
  EXPECT_THROW(e.DecipherString(Line, "short", false), Exception);
  EXPECT_EQ(e.CipherMode, cmCBC);
}

TEST(StringFormat, Filter) {
  TZavidizCipher z;
  const std::string Line = z.CipherString("the filter drops line breaks", kStringKey);
  const size_t Dot = Line.find('.');
  std::string Broken = Line;
  Broken.insert(Dot + 9, "\r\n");
  Broken.insert(Dot + 3, "  \"");
  Broken.insert(Dot + 1, " ");
  const std::string Want = z.DecipherString(Line, kStringKey, false);
  EXPECT_EQ(z.DecipherString(Broken, kStringKey, true), Want);
  EXPECT_EQ(z.DecipherText(Broken, kStringKey, true), "the filter drops line breaks");
  // Without the filter the inserted characters are data: the groups shift.
  std::string Result;
  try {
    Result = z.DecipherString(Broken, kStringKey, false);
  } catch (const Exception& e) {
    Result = e.Message();
  }
  EXPECT_NE(Result, Want);
  // Bytes from 0x80 up (negative where char is signed, as on x86-64, not on 64-bit ARM) are
  // no data either.
  std::string High = Line;
  High.insert(Dot + 5, "\x80\xbb\xff");
  EXPECT_EQ(z.DecipherText(High, kStringKey, true), "the filter drops line breaks");

  // Only blanks after a valid header: nothing to decode, nothing changed.
  z.CipherMode = cmOFB;
  EXPECT_EQ(z.DecipherString("EHeader: 0,1,1,20. \r\n ", "k", true), "");
  EXPECT_EQ(z.CipherMode, cmOFB);
  EXPECT_EQ(Message([&] { z.DecipherString("EHeader: 0,1,1,20. \r\n ", "k", false); }),
            kHeaderError);
  // Without a "." the filter does not apply.
  EXPECT_EQ(Message([&] { z.DecipherString("EHeader: 0,1,1,20", kStringKey, true); }), kNoDot);
}

TEST(StringFormat, HeaderItems) {
  TZavidizCipher z;
  const std::string Line = z.CipherString("items", kStringKey);
  const std::string Data = Line.substr(Line.find('.'));
  const std::string Want = z.DecipherString(Line, kStringKey, false);
  // Items 1 and 2 may be any words, later items are not looked at, and blanks around the
  // commas belong to them.
  for (const std::string& Header :
       {std::string("EHeader: 0,1,1,20"), std::string("any thing ,  7 , -3,20"),
        std::string("  a b 0 0 20 extra,items"), std::string("\"quoted, item\",x,1,1,20")}) {
    SCOPED_TRACE(Header);
    EXPECT_EQ(z.DecipherString(Header + Data, kStringKey, false), Want);
  }
  // Characters after the last whole group are ignored.
  EXPECT_EQ(z.DecipherString(Line + "abc", kStringKey, false), Want);
  // A size that cuts the data keeps only that much.
  EXPECT_EQ(z.DecipherString("EHeader: 0,1,1,12" + Data, kStringKey, false), std::string(1, '\0'));
}

TEST(StringFormat, MalformedLines) {
  TZavidizCipher z;
  const std::string Line = z.CipherString("payload", kStringKey);
  const std::string Data = Line.substr(Line.find('.'));  // with the "."
  const std::string Groups = Data.substr(1);
  struct Case {
    std::string Text;
    std::string Expected;
  };
  const Case Cases[] = {
      {"", kNoDot},
      {"EHeader: 0,1,1,20" + Groups, kNoDot},
      {".", kHeaderError},
      {"EHeader: 0" + Data, kHeaderError},
      {"EHeader: 0,1,1" + Data, kHeaderError},
      {"EHeader: 0,1,1," + Data, "'' is not a valid integer value"},
      {"EHeader: 0,x,1,20" + Data, "'x' is not a valid integer value"},
      {"EHeader: 0,1,1.5,20" + Data, kHeaderError},  // the first "." ends the header
      {"EHeader: 0,1,1,twenty" + Data, "'twenty' is not a valid integer value"},
      {"EHeader: 0,1,1,99999999999" + Data, "'99999999999' is not a valid integer value"},
      // Negative sizes and sizes beyond the data are refused.
      {"EHeader: 0,1,1,-1" + Data, kHeaderError},
      {"EHeader: 0,1,1,-2147483648" + Data, kHeaderError},
      {"EHeader: 0,1,1,22" + Data, kHeaderError},  // 7 groups decode to 21 bytes
      {"EHeader: 0,1,1,2147483647.;;;;", kHeaderError},
      {"EHeader: 0,1,1,0.", kVersion},
      {"EHeader: 0,1,1,11" + Data, kVersion},
      {EncodeLine(ByteForm(2, "payload", cmECB), 20), kVersion},
      {EncodeLine(ByteForm(0x100, "payload", cmECB), 20), kVersion},
      {"EHeader: 0,1,1,20.;;;;;;;;;;;;;;;;;;;;;;;;;;;;", kVersion},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Text);
    for (const bool Filter : {false, true}) {
      // With the filter, a line with a "." but no data character after it is empty.
      const size_t Dot = c.Text.find('.');
      if (Filter && Dot != std::string::npos && Dot + 1 == c.Text.size()) {
        EXPECT_EQ(z.DecipherString(c.Text, kStringKey, Filter), "");
        continue;
      }
      EXPECT_EQ(Message([&] { z.DecipherString(c.Text, kStringKey, Filter); }), c.Expected);
      EXPECT_EQ(Message([&] { z.DecipherText(c.Text, kStringKey, Filter); }), c.Expected);
    }
  }
}

TEST(StringFormat, WrongKeyAndUndecipherableData) {
  TZavidizCipher z;
  z.CipherMode = cmCBC;
  z.InitVect = TDataBlock{{5, 6, 7, 8}};
  const std::string Text = "sixteen bytes!!!";
  const std::string Line = z.CipherString(Text, kStringKey);
  // A wrong key with a good header raises nothing and gives other bytes (the header is
  // not enciphered, so its stored length still fits).
  const std::string Wrong = z.DecipherString(Line, "another key", false);
  EXPECT_EQ(Wrong.size(), 17u);
  EXPECT_NE(Wrong.substr(0, 16), Text);
  EXPECT_EQ(z.DecipherText(Line, "another key", false), Wrong.substr(0, 16));

  // A stored length that does not fit the deciphered data.
  for (const uint32_t Stored : {0u, 9u, 16u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(Stored);
    Bytes Form = ByteForm(1, "eight ch", cmECB);
    for (int k = 0; k < 4; ++k) Form[4 + k] = static_cast<uint8_t>(Stored >> (8 * k));
    EXPECT_EQ(Message([&] { z.DecipherText(EncodeLine(Form, 20), kStringKey, false); }),
              "Decoding string error: the stored text length does not fit the data.");
    EXPECT_EQ(z.DecipherString(EncodeLine(Form, 20), kStringKey, false).size(), 9u);
  }

  // Data after the header that is not whole blocks is returned as it stands.
  const Bytes Form = ByteForm(1, "abc", cmECB);
  const Bytes Short(Form.begin(), Form.begin() + 17);
  const std::string Odd = EncodeLine(Short, 17);
  EXPECT_EQ(z.DecipherString(Odd, kStringKey, false), std::string("abc\0\0\0", 6));
  EXPECT_EQ(Message([&] { z.DecipherText(Odd, kStringKey, false); }),
            "Decoding string error: the data could not be deciphered.");
  // A header with nothing behind it gives just the extra zero.
  const std::string Bare = EncodeLine(Bytes(Form.begin(), Form.begin() + 12), 12);
  EXPECT_EQ(z.DecipherString(Bare, kStringKey, false), std::string(1, '\0'));
  // A mode outside the four leaves the data as it is.
  const std::string Clear = EncodeLine(ByteForm(1, "in clear", 200), 20);
  EXPECT_EQ(z.DecipherText(Clear, kStringKey, false), "in clear");
  EXPECT_EQ(int{z.CipherMode}, 200);
}

// Damaged lines end in a result or a norvane::Exception, never in another exception.
TEST(StringFormat, DamagedLinesOnlyRaiseLibraryExceptions) {
  std::mt19937 Rng(1234);
  TZavidizCipher z;
  z.CipherMode = cmCFB;
  z.InitVect = TDataBlock{{3, 1, 4, 1}};
  const std::string Line = z.CipherString("a text that gets damaged in many ways", kStringKey);
  const std::string Alphabet = "EHeader: 0,1.;z\r\n\"-+9";
  for (int Trial = 0; Trial < 3000; ++Trial) {
    std::string s = Line;
    for (int Edits = 1 + Rng() % 4; Edits > 0; --Edits) {
      const size_t At = s.empty() ? 0 : Rng() % s.size();
      const char c = Rng() % 2 ? static_cast<char>(Rng()) : Alphabet[Rng() % Alphabet.size()];
      switch (Rng() % 4) {
        case 0:
          if (!s.empty()) s[At] = c;
          break;
        case 1:
          s.insert(At, 1, c);
          break;
        case 2:
          if (!s.empty()) s.erase(At, 1);
          break;
        default:
          s.resize(At);
      }
    }
    for (const bool Filter : {false, true}) {
      try {
        z.DecipherString(s, kStringKey, Filter);
        z.DecipherText(s, kStringKey, Filter);
      } catch (const Exception&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << typeid(e).name() << ": " << e.what() << " for " << s;
      }
    }
  }
}

}  // namespace
}  // namespace norvane
