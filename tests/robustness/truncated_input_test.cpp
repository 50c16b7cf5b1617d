// Truncated input: a printable line cut anywhere in its data, and a byte form (a stream or
// buffer that CipherStream wrote) cut short. What the caller gets, and what is left.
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

const std::string kKey = "robustness key";
const char kHeaderError[] = "Decoding string error: header error.";

template <class F>
std::string Message(F&& Call) {
  try {
    Call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

// The size item says how many bytes the data must give; a line cut anywhere in its data
// gives fewer and is refused, with the filter on or off, and CipherMode stays as it was.
TEST(TruncatedInput, LineCutAnywhereInItsDataIsRefused) {
  for (const TCipherMode Mode : {cmECB, cmCBC, cmCFB, cmOFB}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TZavidizCipher Writer;
    Writer.CipherMode = Mode;
    Writer.InitVect = TDataBlock{{1, 2, 3, 4}};
    const std::string Line = Writer.CipherString("a text of twenty-nine bytes..", kKey);
    const size_t DataStart = Line.find('.') + 1;
    for (size_t Cut = DataStart; Cut < Line.size(); ++Cut) {
      SCOPED_TRACE(Cut);
      const std::string Cut_ = Line.substr(0, Cut);
      for (const bool Filter : {false, true}) {
        TZavidizCipher z;
        z.CipherMode = static_cast<TCipherMode>(99);
        if (Filter && Cut == DataStart) {
          // No data character at all: the filter leaves nothing, which is an empty result.
          EXPECT_EQ(z.DecipherString(Cut_, kKey, Filter), "");
        } else {
          EXPECT_EQ(Message([&] { z.DecipherString(Cut_, kKey, Filter); }), kHeaderError);
          EXPECT_EQ(Message([&] { z.DecipherText(Cut_, kKey, Filter); }), kHeaderError);
        }
        EXPECT_EQ(static_cast<int>(z.CipherMode), 99);
      }
    }
  }
}

// A byte form cut by 1 to 7 bytes is no longer whole blocks: the stream and buffer
// operations report crModSizeError (crMinSizeError below 8 bytes) and change nothing. A cut
// by whole blocks cannot be seen at this level, which has no length of its own (DecipherText
// and the tool check the stored length).
TEST(TruncatedInput, ByteFormCutShort) {
  for (const TCipherMode Mode : {cmECB, cmCBC, cmCFB, cmOFB}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = TDataBlock{{9, 8, 7, 6}};
    const Bytes Plain(32, 0x41);
    TMemoryStream Full;
    Full.WriteBuffer(Plain.data(), 32);
    Full.SetPosition(0);
    ASSERT_EQ(z.CipherStream(Full, kKey), crOK);
    const auto* p = static_cast<const uint8_t*>(Full.Memory());
    const Bytes Enciphered(p, p + Full.Size());

    for (size_t Cut = 1; Cut < Enciphered.size(); ++Cut) {
      SCOPED_TRACE(Cut);
      const size_t Left = Enciphered.size() - Cut;
      Bytes b(Enciphered.begin(), Enciphered.begin() + static_cast<std::ptrdiff_t>(Left));
      TMemoryStream s;
      if (!b.empty()) s.WriteBuffer(b.data(), static_cast<int32_t>(b.size()));
      s.SetPosition(0);
      const TCipherResult Buffer = z.DecipherBuffer(b.data(), static_cast<int32_t>(Left), kKey);
      const TCipherResult Stream = z.DecipherStream(s, kKey);
      if (Left < 8 || Left % 8 != 0) {
        const TCipherResult Want = Left < 8 ? crMinSizeError : crModSizeError;
        EXPECT_EQ(Buffer, Want);
        EXPECT_EQ(Stream, Want);
        EXPECT_EQ(
            b, Bytes(Enciphered.begin(), Enciphered.begin() + static_cast<std::ptrdiff_t>(Left)));
        EXPECT_EQ(s.Size(), static_cast<int64_t>(Left));
        EXPECT_EQ(s.Position(), 0);
      } else {
        // Not detected. ECB blocks stand alone, so what is left is the plain text's start;
        // in the chained modes the last block left is taken for the IV, which makes at
        // least the first block wrong.
        EXPECT_EQ(Buffer, crOK);
        EXPECT_EQ(Stream, crOK);
        const auto Size = static_cast<size_t>(s.Size());
        EXPECT_EQ(Size, Mode == cmECB ? Left : Left - 8);
        const auto* q = static_cast<const uint8_t*>(s.Memory());
        if (Mode == cmECB) {
          EXPECT_EQ(Bytes(q, q + Size),
                    Bytes(Plain.begin(), Plain.begin() + static_cast<std::ptrdiff_t>(Size)));
        } else if (Size >= 8) {
          EXPECT_NE(Bytes(q, q + 8), Bytes(Plain.begin(), Plain.begin() + 8));
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvane
