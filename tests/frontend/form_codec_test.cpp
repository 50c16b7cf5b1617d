/*
 * Checks the byte form and the printable line, both ways, against fixtures that were written
 * earlier, so a change in the bytes, the sizes or the error texts fails here. Writers are told the
 * text length at construction, take the text through Update and close with Finish. Readers learn
 * mode and length from the header, and in a chained mode they need the IV, which stands behind the
 * data, before they can decipher. The error tests collect thrown errors as strings, and expect the
 * same verdict however the input is cut.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_codec.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"

namespace norvane {
namespace {

using test::FixtureText;
using test::kFixtureIv;
using test::kFixtureKey;
using test::ReadAll;
using test::ReadFixture;
using test::WriteAll;

const TCipherMode kModes[] = {cmECB, cmCBC, cmCFB, cmOFB};
// Lengths around the 8-byte block: 0 gives a header only, 8 ends on a block boundary, and 1, 7, 9
// and 65537 leave fill bytes in the last block. 65537 also makes input much longer than the
// 4099-byte pieces.
const size_t kSizes[] = {0, 1, 7, 8, 9, 65537};

// ECB stores no IV, so its writer gets a default block; the chained modes need the IV that the
// fixtures were written with, or the bytes would differ.
TDataBlock FixtureIv(TCipherMode Mode) {
  return Mode == cmECB ? TDataBlock{} : LoadDataBlock(kFixtureIv);
}

// Builds fixture names: CBC, 9 and ".nv" give "cbc-9.nv".
std::string Name(TCipherMode Mode, size_t n, const char* Suffix) {
  return std::string(norvane::ModeName(Mode)) + "-" + std::to_string(n) + Suffix;
}

// Files written before the codec existed come out of it byte for byte, in every piece size,
// and read back to their text.
TEST(FormCodecFixtures, ByteFormsAreWrittenAndReadAsBefore) {
  for (TCipherMode Mode : kModes) {
    for (size_t n : kSizes) {
      SCOPED_TRACE(Name(Mode, n, ".nv"));
      const std::string Expected = ReadFixture(Name(Mode, n, ".nv"));
      const std::string Text = FixtureText(n);
      // 1 and 7 split every block, 8 matches the block size, 4099 is no multiple of 8 and so
      // carries a remainder from piece to piece, and 1 << 20 exceeds every fixture, so the input
      // goes in whole.
      for (size_t Piece : {size_t{1}, size_t{7}, size_t{8}, size_t{4099}, size_t{1} << 20}) {
        TByteFormWriter W(kFixtureKey, Mode, FixtureIv(Mode), n);
        // Asked before any text is handed over, so the size has to follow from the mode and the
        // announced length alone.
        EXPECT_EQ(W.Size(), Expected.size());
        EXPECT_EQ(WriteAll(W, Text, Piece), Expected) << "piece " << Piece;
        TByteFormReader R(kFixtureKey);
        EXPECT_EQ(ReadAll(R, Expected, Piece), Text) << "piece " << Piece;
      }
    }
  }
}

// Whether the fill check confirms the key: only a text with fill bytes (a length that is not
// a multiple of 8); unknown before the header, and the same for both forms.
TEST(FormCodecKeyCheck, FillChecksKeyOnlyForTextsWithFillBytes) {
  for (TCipherMode Mode : kModes) {
    for (size_t n : kSizes) {
      SCOPED_TRACE(Name(Mode, n, ""));
      // A 9-byte text fills two blocks, 16 bytes, and leaves 7 fill bytes to check. Lengths 0 and
      // 8 leave none, so a wrong key cannot be noticed there.
      const bool Expected = n % FormBlockSize != 0;
      TByteFormReader R(kFixtureKey);
      EXPECT_FALSE(R.FillChecksKey());
      ReadAll(R, ReadFixture(Name(Mode, n, ".nv")), 4099);
      EXPECT_EQ(R.FillChecksKey(), Expected);
      if (n == 65537 && Mode != cmCBC) continue;  // one long line is enough
      TLineReader L(kFixtureKey);
      EXPECT_FALSE(L.FillChecksKey());
      ReadAll(L, ReadFixture(Name(Mode, n, ".txt")), 4099);
      EXPECT_EQ(L.FillChecksKey(), Expected);
    }
  }
}

// The same round trip for the printable line. Piece size 5 is a multiple of neither the 3 bytes
// nor the 4 characters of a group, so groups are cut in both directions.
TEST(FormCodecFixtures, LinesAreWrittenAndReadAsBefore) {
  for (TCipherMode Mode : kModes) {
    for (size_t n : kSizes) {
      if (n == 65537 && Mode != cmCBC) continue;
      SCOPED_TRACE(Name(Mode, n, ".txt"));
      const std::string Expected = ReadFixture(Name(Mode, n, ".txt"));
      const std::string Text = FixtureText(n);
      for (size_t Piece : {size_t{1}, size_t{5}, size_t{4099}, size_t{1} << 20}) {
        TLineWriter W(kFixtureKey, Mode, FixtureIv(Mode), n);
        // The tool ends the line with a line break.
        EXPECT_EQ(WriteAll(W, Text, Piece) + "\n", Expected) << "piece " << Piece;
        // Size() counts the line without its line break, which the fixture does contain; hence the
        // 1.
        EXPECT_EQ(W.Size() + 1, Expected.size());
        TLineReader R(kFixtureKey);
        EXPECT_EQ(ReadAll(R, Expected, Piece), Text) << "piece " << Piece;
      }
    }
  }
}

// CipherString's lines are still what it wrote, and (but for the empty text, whose line is
// empty) what the line writer writes.
TEST(FormCodecFixtures, CipherStringLinesAreUnchangedAndMatchTheLineWriter) {
  std::istringstream Table(ReadFixture("cipher_string_lines.tsv"));
  std::string Row;
  int Rows = 0;
  while (std::getline(Table, Row)) {
    // A row is mode name, text length and expected line, separated by tabs. The line is taken as
    // everything behind the second tab and may be empty, as it is for the empty text.
    const size_t Tab1 = Row.find('\t'), Tab2 = Row.find('\t', Tab1 + 1);
    TCipherMode Mode = cmECB;
    ASSERT_TRUE(ModeFromName(Row.substr(0, Tab1), Mode)) << Row;
    const size_t n = std::stoul(Row.substr(Tab1 + 1, Tab2 - Tab1 - 1));
    const std::string Line = Row.substr(Tab2 + 1);
    SCOPED_TRACE(Row.substr(0, Tab2));
    TZavidizCipher Cipher;
    Cipher.CipherMode = Mode;
    Cipher.InitVect = LoadDataBlock(kFixtureIv);
    EXPECT_EQ(Cipher.CipherString(FixtureText(n), kFixtureKey), Line);
    TLineReader R(kFixtureKey);
    EXPECT_EQ(ReadAll(R, Line, 3), FixtureText(n));
    // For length 0 the two differ on purpose: CipherString gives an empty line, while TLineWriter
    // still writes a line that holds the 12-byte header.
    if (n > 0) {
      TLineWriter W(kFixtureKey, Mode, LoadDataBlock(kFixtureIv), n);
      EXPECT_EQ(WriteAll(W, FixtureText(n), 2), Line);
    }
    ++Rows;
  }
  // Without a lower bound an empty or shortened table would pass, because the loop would have
  // compared little or nothing.
  EXPECT_GE(Rows, 24);  // the whole table was read
}

// Pieces of random sizes give the output of one call, both ways and in both forms.
TEST(FormCodecPieces, RandomPiecesGiveTheOutputOfOneCall) {
  // The fixed seed repeats the same number sequence on each run, so a failing round can be
  // reproduced with the same standard library.
  std::mt19937 Rng(18);
  for (TCipherMode Mode : kModes) {
    for (int Round = 0; Round < 20; ++Round) {
      const size_t n = std::uniform_int_distribution<size_t>(0, 3000)(Rng);
      std::string Text(n, '\0');
      // Any byte value may occur, zero included, so text and output are handled with explicit
      // counts and never as C strings.
      for (char& c : Text) c = static_cast<char>(Rng());
      uint8_t IvBytes[8];
      // Setting the lowest bit makes each byte odd and so never zero. A block left at its default
      // is refused as an IV in a chained mode, as the OFB case in
      // WritersCheckTheirArgumentsInOrder shows.
      for (uint8_t& b : IvBytes) b = static_cast<uint8_t>(Rng() | 1);
      const TDataBlock Iv = LoadDataBlock(IvBytes);
      TByteFormWriter Whole(kFixtureKey, Mode, Iv, n);
      // A piece size of n + 1 is larger than the text, so it goes in at once, and it is still 1
      // when the text is empty.
      const std::string Form = WriteAll(Whole, Text, n + 1);
      TLineWriter WholeLine(kFixtureKey, Mode, Iv, n);
      const std::string Line = WriteAll(WholeLine, Text, n + 1);
      // Random cuts.
      auto Cut = [&](const std::string& In, const std::function<size_t(const char*, size_t)>& F) {
        // A cut may be 0 bytes long, so Update is also called with nothing to do and must lose no
        // state. For an empty input F is not called at all, and the writer's whole output has to
        // come from Finish.
        for (size_t At = 0; At < In.size();) {
          const size_t k =
              std::min(In.size() - At, std::uniform_int_distribution<size_t>(0, 40)(Rng));
          F(In.data() + At, k);
          At += k;
        }
      };
      // Cuts are at most 40 bytes, so the line writer's bound for 64 leaves room for any of them,
      // and FinishBound covers its last output.
      std::vector<char> Buffer(TLineWriter::UpdateBound(64) + TLineWriter::FinishBound);
      {
        TByteFormWriter W(kFixtureKey, Mode, Iv, n);
        std::string Out;
        Cut(Text, [&](const char* p, size_t k) {
          Out.append(Buffer.data(), W.Update(p, k, Buffer.data()));
          return k;
        });
        Out.append(Buffer.data(), W.Finish(Buffer.data()));
        EXPECT_EQ(Out, Form);
      }
      {
        TLineWriter W(kFixtureKey, Mode, Iv, n);
        std::string Out;
        Cut(Text, [&](const char* p, size_t k) {
          Out.append(Buffer.data(), W.Update(p, k, Buffer.data()));
          return k;
        });
        Out.append(Buffer.data(), W.Finish(Buffer.data()));
        EXPECT_EQ(Out, Line);
      }
      {
        TByteFormReader R(kFixtureKey);
        // The IV of a chained mode lies behind the data, so the reader needs the end of the input
        // before the first piece. Without it the data would be dropped and Finish would refuse.
        R.SetTail(Form.data(), Form.size());
        std::string Out;
        Cut(Form, [&](const char* p, size_t k) {
          Out.append(Buffer.data(), R.Update(p, k, Buffer.data()));
          return k;
        });
        // A reader's Finish takes no buffer: all text has already come out of Update, and what is
        // left are the checks that need the end of the input.
        R.Finish();
        EXPECT_EQ(Out, Text);
      }
      {
        TLineReader R(kFixtureKey);
        R.SetTail(Line.data(), Line.size());
        std::string Out;
        Cut(Line, [&](const char* p, size_t k) {
          Out.append(Buffer.data(), R.Update(p, k, Buffer.data()));
          return k;
        });
        R.Finish();
        EXPECT_EQ(Out, Text);
      }
    }
  }
}

// A reader given the IV after the header (read at IvOffset) instead of the tail.
TEST(FormCodecPieces, TheIvCanBeHandedInAfterTheHeader) {
  const std::string Form = ReadFixture("ofb-9.nv");
  TByteFormReader R(kFixtureKey);
  std::vector<char> Out(TByteFormReader::UpdateBound(Form.size()));
  // The header alone yields no text, but it makes Mode, TextLength, NeedsIv and IvOffset
  // available. The IV must be set between this call and the first data byte.
  EXPECT_EQ(R.Update(Form.data(), FormHeaderSize, Out.data()), 0u);
  ASSERT_TRUE(R.HeaderRead());
  EXPECT_EQ(R.Mode(), cmOFB);
  EXPECT_EQ(R.TextLength(), 9);
  EXPECT_TRUE(R.NeedsIv());
  // 12 header bytes plus 9 text bytes filled up to 16 put the IV at 28.
  EXPECT_EQ(R.IvOffset(), 28u);
  R.SetInitVect(reinterpret_cast<const uint8_t*>(Form.data() + R.IvOffset()));
  // Goes on right behind the 12-byte header and passes the data and the IV behind it. The result k
  // counts the 9 text bytes only; the 7 fill bytes are not given out.
  const size_t k = R.Update(Form.data() + 12, Form.size() - 12, Out.data());
  R.Finish();
  EXPECT_EQ(std::string(Out.data(), k), FixtureText(9));
}

// One faulty input with the code and the exact message expected for it. Input is a function, so
// the fixture is read only when its case runs, under that case's trace.
struct TErrorCase {
  const char* What;
  std::function<std::string()> Input;
  TFormatError Code;
  const char* Message;
};

std::string CodecFixture(const char* Name) {
  return ReadFixture(Name);
}

// Replaces one byte of a byte form. The cases rely on this layout: version at 0, length at 4 to 7
// with the low byte first, mode at 8, reserved bytes at 9 to 11. At must lie inside the fixture,
// since the index is not checked.
std::string CodecPatched(const char* Name, size_t At, uint8_t Value) {
  std::string s = ReadFixture(Name);
  s[At] = static_cast<char>(Value);
  return s;
}

// The first error that a reader reports, whatever the piece size and whether the input's
// size is known in advance; "" when it reads the input without one.
std::string ByteFormVerdict(const std::string& In, const std::string& Key, size_t Piece,
                            bool KnownSize, TFormatError& Code) {
  // Code is written only when an EFormatError is caught, so callers preset it. Any other exception
  // passes through and fails the test.
  try {
    TByteFormReader R(Key);
    if (KnownSize) R.SetInputSize(In.size());
    ReadAll(R, In, Piece);
  } catch (const EFormatError& e) {
    Code = e.Code();
    return e.Message();
  }
  return "";
}

TEST(FormCodecErrors, EveryByteFormCheckHasItsErrorInEveryPieceSize) {
  // The sizes in the messages follow from the 9-byte fixture: 12 + 16 + 8 = 36 with an IV, 28 in
  // ECB. Length 40 would need 12 + 40 + 8 = 60, and 0x80 in byte 7 sets the sign bit of the
  // length. Byte 20 opens the second block, which holds one text byte and the 7 fill bytes, so
  // changing it garbles the fill.
  const TErrorCase Cases[] = {
      {"empty input", [] { return std::string(); }, feTruncated,
       "truncated (shorter than the 12-byte header)"},
      {"short header", [] { return CodecFixture("cbc-9.nv").substr(0, 5); }, feTruncated,
       "truncated (shorter than the 12-byte header)"},
      {"version 2", [] { return CodecPatched("cbc-9.nv", 0, 2); }, feVersion,
       "corrupt header (unknown format version)"},
      {"mode 7", [] { return CodecPatched("cbc-9.nv", 8, 7); }, feMode,
       "corrupt header (unknown mode 7)"},
      {"reserved byte", [] { return CodecPatched("cbc-9.nv", 10, 1); }, feReserved,
       "corrupt header (reserved bytes 9 to 11 are not zero)"},
      {"negative length", [] { return CodecPatched("cbc-9.nv", 7, 0x80); }, feLength,
       "corrupt header (negative length)"},
      {"length beyond the data", [] { return CodecPatched("cbc-9.nv", 4, 40); }, feLength,
       "the stored length is beyond the data (36 bytes where the header needs 60)"},
      {"truncated IV", [] { return CodecFixture("cbc-9.nv").substr(0, 33); }, feTruncated,
       "truncated (33 bytes where the header needs 36)"},
      {"trailing bytes", [] { return CodecFixture("cbc-9.nv") + "xy"; }, feTrailing,
       "trailing bytes (38 bytes where the header needs 36)"},
      {"empty text with data", [] { return CodecFixture("cbc-0.nv") + "12345678"; }, feTrailing,
       "trailing bytes (20 bytes where the header needs 12)"},
      {"fill", [] { return CodecPatched("ecb-9.nv", 20, 0x55); }, feFill,
       "wrong key or corrupt input: the fill bytes of the last block did not decipher to zero"},
      // Checks in their order: the header before the size, the size before the fill.
      {"reserved and trailing", [] { return CodecPatched("cbc-9.nv", 9, 1) + "x"; }, feReserved,
       "corrupt header (reserved bytes 9 to 11 are not zero)"},
      {"fill and trailing", [] { return CodecPatched("ecb-9.nv", 20, 0x55) + "x"; }, feTrailing,
       "trailing bytes (29 bytes where the header needs 28)"},
  };
  for (const TErrorCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const std::string In = Case.Input();
    for (size_t Piece : {size_t{1}, size_t{3}, size_t{64}}) {
      for (bool Known : {false, true}) {
        // No case in the table expects feSequence, so a code that was never set cannot pass for
        // the right one.
        TFormatError Code = feSequence;
        EXPECT_EQ(ByteFormVerdict(In, kFixtureKey, Piece, Known, Code), Case.Message)
            << "piece " << Piece << (Known ? ", size known" : "");
        EXPECT_EQ(Code, Case.Code);
      }
    }
  }
  // A wrong key: detected by the fill where there is one.
  TFormatError Code = feSequence;
  EXPECT_NE(ByteFormVerdict(CodecFixture("cfb-9.nv"), "another key", 5, false, Code), "");
  EXPECT_EQ(Code, feFill);
  // 8 text bytes fill their block, so nothing shows that the key is wrong: the reader reports no
  // error although the text it gives is not the original.
  EXPECT_EQ(ByteFormVerdict(CodecFixture("cfb-8.nv"), "another key", 5, false, Code), "");
}

// Like ByteFormVerdict, but for lines under the fixture key. Text is assigned only after a read
// without error; otherwise it keeps its old value.
std::string LineVerdict(const std::string& In, size_t Piece, TFormatError& Code,
                        std::string* Text = nullptr) {
  try {
    TLineReader R(kFixtureKey);
    const std::string Out = ReadAll(R, In, Piece);
    if (Text != nullptr) *Text = Out;
  } catch (const EFormatError& e) {
    Code = e.Code();
    return e.Message();
  }
  return "";
}

TEST(FormCodecErrors, EveryLineCheckHasItsErrorInEveryPieceSize) {
  const std::string Line = ReadFixture("cbc-9.txt");  // 36 bytes, 48 data characters
  const std::string Data = Line.substr(Line.find('.') + 1);
  // 36 bytes make 12 groups of 3, so 48 characters. A size field of 37 needs 13 groups, or 52
  // characters; the added ";;;;" supplies them, so the count is right and only the comparison with
  // the byte form's own header can fail. A field of 11 is below the 12-byte header. Cutting 5
  // characters removes the line break and one group, leaving 44.
  const TErrorCase Cases[] = {
      {"text before the line", [&] { return "x" + Line; }, feLineHeader,
       "corrupt printable line (its header is not 'EHeader: ' and four numbers)"},
      {"no dot", [] { return std::string("EHeader: 0,1,1,36"); }, feLineHeader,
       "corrupt printable line (its header is not 'EHeader: ' and four numbers)"},
      {"three numbers", [&] { return "EHeader: 0,1,36." + Data; }, feLineHeader,
       "corrupt printable line (its header is not 'EHeader: ' and four numbers)"},
      {"no blank", [&] { return "EHeader:0,1,1,36." + Data; }, feLineHeader,
       "corrupt printable line (its header is not 'EHeader: ' and four numbers)"},
      {"size field too small", [&] { return "EHeader: 0,1,1,11." + Data; }, feLineSize,
       "corrupt printable line (its size field)"},
      {"size field against the byte form", [&] { return "EHeader: 0,1,1,37." + Data + ";;;;"; },
       feLineSize, "corrupt printable line (its size field)"},
      {"only the header", [] { return std::string("EHeader: 0,1,1,36.\n"); }, feTruncated,
       "truncated printable line (0 data characters where the header needs 48)"},
      {"a group missing", [&] { return Line.substr(0, Line.size() - 5); }, feTruncated,
       "truncated printable line (44 data characters where the header needs 48)"},
      {"junk behind the line", [&] { return Line + "junk\n"; }, feTrailing,
       "corrupt printable line (52 data characters where the header needs 48)"},
      {"a byte form of version 2",
       [] {
         TLineWriter W(kFixtureKey, cmECB, TDataBlock{}, 1);
         std::string s = WriteAll(W, "a", 1);
         s[s.find('.') + 1] = '=';  // the first digit 2: the version byte 2
         return s;
       },
       feVersion, "corrupt printable line (unknown format version)"},
  };
  for (const TErrorCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const std::string In = Case.Input();
    for (size_t Piece : {size_t{1}, size_t{7}, size_t{1000}}) {
      TFormatError Code = feSequence;
      EXPECT_EQ(LineVerdict(In, Piece, Code), Case.Message) << "piece " << Piece;
      EXPECT_EQ(Code, Case.Code);
    }
  }
}

TEST(FormCodecErrors, BlanksAndCharactersOutsideTheAlphabetAreSkipped) {
  const std::string Line = ReadFixture("cfb-9.txt");
  const size_t Dot = Line.find('.');
  std::string Wrapped = "\r\n  " + Line.substr(0, Dot + 1);
  // Breaks after every tenth position and stray characters after every seventh do not keep step
  // with the groups of 4, so groups are interrupted at changing places. Neither kind may count as
  // a data character, or the count would no longer fit the header.
  for (size_t i = Dot + 1; i < Line.size(); ++i) {
    Wrapped += Line[i];
    if (i % 10 == 0) Wrapped += "\r\n";
    if (i % 7 == 0) Wrapped += "\"!";
  }
  TFormatError Code = feSequence;
  std::string Text;
  EXPECT_EQ(LineVerdict(Wrapped, 3, Code, &Text), "");
  EXPECT_EQ(Text, FixtureText(9));
  // Blanks only, or nothing: the empty line of the empty text.
  for (const char* Empty : {"", " \n", "\r\n\t"}) {
    EXPECT_EQ(LineVerdict(Empty, 1, Code, &Text), "") << '"' << Empty << '"';
    EXPECT_EQ(Text, "");
  }
}

// Runs the call and returns the message of what it throws, or "" if nothing is thrown. Only an
// EFormatError carries a code; for a plain Exception *Code stays as it was, so those checks
// compare the message alone.
std::string CodecRaised(const std::function<void()>& Call, TFormatError* Code = nullptr) {
  try {
    Call();
  } catch (const EFormatError& e) {
    if (Code != nullptr) *Code = e.Code();
    return e.Message();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

TEST(FormCodecErrors, WritersCheckTheirArgumentsInOrder) {
  const TDataBlock Iv = LoadDataBlock(kFixtureIv);
  TFormatError Code = feSequence;
  // One byte above the limit: 2^31 is 2147483648. The line's limit is lower, 0x7FFFFF00 or
  // 2147483392, so it is tried with 0x7FFFFF01.
  EXPECT_EQ(CodecRaised([&] { TByteFormWriter(kFixtureKey, cmCBC, Iv, uint64_t{1} << 31); }, &Code),
            "too large: the byte form holds texts of at most 2147483647 bytes");
  EXPECT_EQ(Code, feTooLong);
  EXPECT_EQ(CodecRaised([&] { TLineWriter(kFixtureKey, cmCBC, Iv, 0x7FFFFF01); }, &Code),
            "too large: the printable line holds texts of at most 2147483392 bytes");
  EXPECT_EQ(Code, feTooLong);
  // The largest texts are taken (nothing is enciphered before the pieces come).
  EXPECT_EQ(TByteFormWriter(kFixtureKey, cmCBC, Iv, 2147483647).Size(), 2147483668u);
  // "EHeader: 0,1,1," has 15 characters, the size field 10 digits, and the dot is 1. The byte form
  // is 0x7FFFFF00 + 12 bytes without an IV, and each group of up to 3 bytes takes 4 characters.
  EXPECT_EQ(TLineWriter(kFixtureKey, cmECB, Iv, 0x7FFFFF00).Size(),
            15u + 10u + 1u + 4u * ((0x7FFFFF0Cu + 2) / 3));
  // Both the key and the mode are wrong here, and the message about the key shows that it is
  // checked first.
  EXPECT_EQ(CodecRaised([&] { TByteFormWriter("short", static_cast<TCipherMode>(7), Iv, 5); }),
            "WARNING!: Zavidiz Cypher requires a key of at least six characters.");
  EXPECT_EQ(
      CodecRaised([&] { TByteFormWriter(kFixtureKey, static_cast<TCipherMode>(7), Iv, 5); }, &Code),
      "unknown cipher mode 7; the text was not enciphered.");
  EXPECT_EQ(Code, feMode);
  EXPECT_EQ(CodecRaised([&] { TLineWriter(kFixtureKey, cmOFB, TDataBlock{}, 5); }),
            "You must set and Initialization Vector in this mode of operation.");
  EXPECT_EQ(CodecRaised([&] { TByteFormWriter(kFixtureKey, cmECB, TDataBlock{}, 5); }), "");
}

TEST(FormCodecErrors, CallsOutOfOrderAreRefused) {
  char Out[256];
  // Preset to a code that this test does not expect, so each feSequence below must come from the
  // error itself.
  TFormatError Code = feVersion;
  {
    TByteFormWriter W(kFixtureKey, cmECB, TDataBlock{}, 4);
    EXPECT_EQ(CodecRaised([&] { W.Update("12345", 5, Out); }, &Code), "more text than announced");
    EXPECT_EQ(Code, feSequence);
    // The 12 bytes are the header, sent with the first accepted piece; 3 text bytes do not fill a
    // block yet. The fourth byte adds no output either, and Finish writes the one filled block of
    // 8 bytes, 20 in all.
    EXPECT_EQ(W.Update("123", 3, Out), 12u);  // nothing was taken by the refused piece
    EXPECT_EQ(CodecRaised([&] { W.Finish(Out); }), "less text than announced");
    EXPECT_EQ(W.Update("4", 1, Out), 0u);
    EXPECT_EQ(W.Finish(Out), 8u);
    EXPECT_EQ(CodecRaised([&] { W.Finish(Out); }), "the byte form writer has finished");
  }
  {
    // Data of a chained mode without its IV is dropped and refused at the end.
    const std::string Form = ReadFixture("cbc-9.nv");
    TByteFormReader R(kFixtureKey);
    EXPECT_EQ(R.Update(Form.data(), Form.size(), Out), 0u);
    EXPECT_EQ(CodecRaised([&] { R.Finish(); }, &Code), "the IV was not handed in before the data");
    EXPECT_EQ(Code, feSequence);
  }
  {
    const std::string Form = ReadFixture("cbc-9.nv");
    TByteFormReader R(kFixtureKey);
    R.Update(Form.data(), 12, Out);
    const uint8_t Wrong[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The reader takes this IV on trust while it deciphers, and compares it in Finish with the one
    // that arrives behind the data.
    R.SetInitVect(Wrong);
    R.Update(Form.data() + 12, Form.size() - 12, Out);
    EXPECT_EQ(CodecRaised([&] { R.Finish(); }), "the IV handed in is not the one behind the data");
  }
  {
    // A tail too short for the IV of a line.
    const std::string Line = ReadFixture("ofb-9.txt");
    TLineReader R(kFixtureKey);
    // The last 10 characters include the line break, so 9 data characters remain. At 6 bits each
    // they hold 54 bits, fewer than the 64 of an IV.
    R.SetTail(Line.data() + Line.size() - 10, 10);
    std::vector<char> Text(TLineReader::UpdateBound(Line.size()));
    R.Update(Line.data(), Line.size(), Text.data());
    EXPECT_EQ(CodecRaised([&] { R.Finish(); }), "the IV was not handed in before the data");
  }
}

TEST(FormCodecFormat, SizesModesAndGuesses) {
  uint64_t Size = 0;
  EXPECT_TRUE(FormSize(fkByteForm, cmCBC, 0, Size));
  // An empty text has no blocks and also no IV, even in a chained mode.
  EXPECT_EQ(Size, 12u);
  EXPECT_TRUE(FormSize(fkByteForm, cmOFB, 9, Size));
  EXPECT_EQ(Size, 36u);
  EXPECT_TRUE(FormSize(fkLine, cmCBC, 9, Size));
  EXPECT_EQ(Size, ReadFixture("cbc-9.txt").size() - 1);
  EXPECT_TRUE(FormSize(fkLine, cmECB, 0, Size));
  EXPECT_EQ(Size, ReadFixture("ecb-0.txt").size() - 1);
  // A marker value: the refused calls below must leave Size as it is, which the last check
  // confirms.
  Size = 99;
  EXPECT_FALSE(FormSize(fkLine, cmECB, 0x7FFFFF01, Size));
  EXPECT_FALSE(FormSize(fkByteForm, cmECB, uint64_t{1} << 31, Size));
  EXPECT_FALSE(FormSize(fkByteForm, 4, 1, Size));
  EXPECT_FALSE(FormSize(fkLine, -1, 1, Size));
  // Rounding this length up to a block would wrap around to a small number, so the limit has to be
  // tested before any arithmetic.
  EXPECT_FALSE(FormSize(fkByteForm, cmECB, UINT64_MAX, Size));
  EXPECT_EQ(Size, 99u);

  for (TCipherMode Mode : kModes) {
    // Starts from a value that is no mode, so a match can only come from ModeFromName.
    TCipherMode Back = static_cast<TCipherMode>(9);
    ASSERT_NE(norvane::ModeName(Mode), nullptr);
    EXPECT_TRUE(ModeFromName(norvane::ModeName(Mode), Back));
    EXPECT_EQ(Back, Mode);
    EXPECT_EQ(IsChainedMode(Mode), Mode != cmECB);
  }
  EXPECT_EQ(norvane::ModeName(4), nullptr);
  EXPECT_FALSE(IsChainedMode(4));
  EXPECT_FALSE(IsKnownMode(255));
  TCipherMode Kept = cmCFB;
  // Names are matched with their case, and a failed lookup leaves the caller's mode untouched.
  EXPECT_FALSE(ModeFromName("CBC", Kept));
  EXPECT_EQ(Kept, cmCFB);

  // The length is passed along because byte forms contain zero bytes; for the same reason the
  // literals with "\0" below are built with an explicit count.
  auto Guess = [](const std::string& s) { return GuessForm(s.data(), s.size()); };
  EXPECT_EQ(Guess(ReadFixture("cbc-1.nv")), fgByteForm);
  EXPECT_EQ(Guess(std::string("\1\0", 2)), fgByteForm);
  EXPECT_EQ(Guess(ReadFixture("cbc-1.txt")), fgLine);
  // The start of the prefix is enough for a guess, since a probe may end inside it. Blanks may
  // come before it, but other text may not, as the "note:" case shows.
  EXPECT_EQ(Guess("\n  EHead"), fgLine);
  EXPECT_EQ(Guess(""), fgLine);
  EXPECT_EQ(Guess("  "), fgLine);
  EXPECT_EQ(Guess("hello"), fgNeither);
  EXPECT_EQ(Guess(std::string("\2\0\0\0", 4)), fgByteForm);  // refused for its version
  EXPECT_EQ(Guess("note: EHeader: 0,1,1,12."), fgNeither);
  EXPECT_EQ(Guess("\xff"), fgByteForm);
  // rfind with position 0 can match only at the start, so this asks whether LineStart begins with
  // LinePrefix.
  EXPECT_EQ(std::string(LineStart).rfind(LinePrefix, 0), 0u);
}

// The libraries' ABI: each class is one pointer to a state inside the library, so that the
// codec can change without moving the classes' layout. A data member added to one of them
// changes what every program linked against the library has compiled in.
TEST(FormCodecLayout, EachClassIsOnePointer) {
  // A virtual function would break this as well, because the table pointer would come on top of
  // the state pointer.
  EXPECT_EQ(sizeof(TByteFormWriter), sizeof(void*));
  EXPECT_EQ(sizeof(TByteFormReader), sizeof(void*));
  EXPECT_EQ(sizeof(TLineWriter), sizeof(void*));
  EXPECT_EQ(sizeof(TLineReader), sizeof(void*));
}

}  // namespace
}  // namespace norvane
