// A wrong key that is a valid key: the format carries no check of the key, so every
// operation succeeds and gives other bytes of the same length. Only the printable format's
// DecipherText and the tool notice, through the stored length and the fill bytes.
#include <gtest/gtest.h>

#include <string>

#include "norvane/core/data_block.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "norvane/host/memory_stream.h"
#include "tests/frontend/test_support.h"

namespace norvane {
namespace {

using test::Bytes;

TEST(WrongKey, BuffersAndStreamsDecipherToOtherBytesWithoutComplaint) {
  const Bytes Plain(40, 0x5A);
  for (const TCipherMode Mode : {cmECB, cmCBC, cmCFB, cmOFB}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = TDataBlock{{1, 1, 2, 3}};
    Bytes b = Plain;
    ASSERT_EQ(z.CipherBuffer(b.data(), 40, "the right key"), crOK);
    TMemoryStream s;
    s.WriteBuffer(b.data(), 40);
    s.SetPosition(0);

    EXPECT_EQ(z.DecipherBuffer(b.data(), 40, "the wrong key"), crOK);
    EXPECT_EQ(z.DecipherStream(s, "the wrong key"), crOK);
    const size_t Data = Mode == cmECB ? 40 : 32;
    EXPECT_EQ(s.Size(), static_cast<int64_t>(Data));
    EXPECT_NE(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(Data)),
              Bytes(Plain.begin(), Plain.begin() + static_cast<std::ptrdiff_t>(Data)));
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    EXPECT_EQ(Bytes(p, p + Data), Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(Data)));
  }
}

TEST(WrongKey, LinesDecipherToOtherBytesOfTheStoredLength) {
  TZavidizCipher z;
  z.CipherMode = cmCFB;
  z.InitVect = TDataBlock{{4, 4, 4, 4}};
  const std::string Text = "eleven byte";
  const std::string Line = z.CipherString(Text, "the right key");
  TZavidizCipher Reader;
  const std::string Whole = Reader.DecipherString(Line, "the wrong key", true);
  EXPECT_EQ(Whole.size(), 17u);
  EXPECT_NE(Whole.substr(0, Text.size()), Text);
  EXPECT_EQ(Reader.CipherMode, cmCFB);
  // The header is not enciphered: the stored length still fits, and DecipherText returns
  // eleven other bytes.
  const std::string Exact = Reader.DecipherText(Line, "the wrong key", true);
  EXPECT_EQ(Exact, Whole.substr(0, Text.size()));
}

}  // namespace
}  // namespace norvane
