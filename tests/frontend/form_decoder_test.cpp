// The whole-input driver and the keyless header parse: every fixture and every row of the
// format policy table give the codec's verdict; what follows a line (line breaks, blanks)
// and a byte order mark before it are one policy whatever their amount; the header is read
// without a key, and a header too short to tell asks for more.
#include "norvane/frontend/form_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "norvane/frontend/form_codec.h"
#include "tests/frontend/codec_test_support.h"
#include "tests/support/hex.h"

namespace norvane {
namespace {

using test::FixtureText;
using test::kFixtureKey;
using test::ReadFixture;

class TStringSource : public TFormSource {
 public:
  explicit TStringSource(std::string Bytes) : FBytes(std::move(Bytes)) {}
  uint64_t Size() override { return FBytes.size(); }
  void ReadAt(uint64_t Offset, void* Buffer, size_t Count) override {
    if (Offset + Count > FBytes.size()) throw EReadError("read past the end");
    std::memcpy(Buffer, FBytes.data() + Offset, Count);
    Read += Count;
  }
  uint64_t Read = 0;

 private:
  std::string FBytes;
};

class TStringSink : public TFormTextSink {
 public:
  void Write(const void* Text, size_t Count) override {
    Bytes.append(static_cast<const char*>(Text), Count);
  }
  std::string Bytes;
};

struct TVerdict {
  std::string Status = "NV_OK";  // the C interface's name of the outcome
  std::string Message = "-";
  std::string Text;
  TFormHeader Header;
};

const char* const kStatusNames[] = {
    "NV_E_FORMAT_VERSION",  "NV_E_FORMAT_MODE",        "NV_E_FORMAT_RESERVED",
    "NV_E_FORMAT_LENGTH",   "NV_E_FORMAT_TRUNCATED",   "NV_E_FORMAT_TRAILING",
    "NV_E_FORMAT_FILL",     "NV_E_FORMAT_LINE_HEADER", "NV_E_FORMAT_LINE_SIZE",
    "NV_E_FORMAT_TOO_LONG", "NV_E_FORMAT_SEQUENCE",    "NV_E_FORMAT_UNKNOWN"};

TVerdict Decode(const std::string& Input, const std::string& Key = kFixtureKey) {
  TVerdict V;
  TStringSource Source(Input);
  TStringSink Sink;
  try {
    DecodeForm(Key, Source, Sink, &V.Header);
    V.Text = Sink.Bytes;
  } catch (const EFormatError& E) {
    V.Status = kStatusNames[E.Code()];
    V.Message = E.Message();
  }
  return V;
}

std::string Line(TCipherMode Mode, const std::string& Name) {
  return ReadFixture(std::string(norvane::ModeName(Mode)) + "-" + Name + ".txt");
}

TEST(FormDecoder, EveryFixtureGivesItsText) {
  for (const TCipherMode Mode : {cmECB, cmCBC, cmCFB, cmOFB}) {
    for (const size_t n : {0, 1, 7, 8, 9, 65537}) {
      const std::string Name = std::string(norvane::ModeName(Mode)) + "-" + std::to_string(n);
      SCOPED_TRACE(Name);
      const TVerdict Bytes = Decode(ReadFixture(Name + ".nv"));
      EXPECT_EQ(Bytes.Status, "NV_OK") << Bytes.Message;
      EXPECT_EQ(Bytes.Text, FixtureText(n));
      EXPECT_EQ(Bytes.Header.Form, fkByteForm);
      EXPECT_EQ(Bytes.Header.TextLength, static_cast<int64_t>(n));
      EXPECT_EQ(Bytes.Header.FillChecksKey, n % 8 != 0);
      if (n == 65537 && Mode != cmCBC) continue;  // only cbc-65537 has a line
      const TVerdict Printable = Decode(ReadFixture(Name + ".txt"));
      EXPECT_EQ(Printable.Status, "NV_OK") << Printable.Message;
      EXPECT_EQ(Printable.Text, FixtureText(n));
      EXPECT_EQ(Printable.Header.Form, fkLine);
      if (n > 0) {
        EXPECT_EQ(Printable.Header.Mode, Mode);
      }
    }
  }
}

// The one table of verdicts that every caller is checked against.
TEST(FormDecoder, TheFormatPolicyTable) {
  std::ifstream Table(std::string(NORVANE_TEST_DATA_DIR) + "/format_policy.tsv");
  ASSERT_TRUE(Table);
  std::string Row;
  int Rows = 0;
  while (std::getline(Table, Row)) {
    if (Row.empty() || Row[0] == '#') continue;
    std::vector<std::string> Fields;
    std::stringstream Cells(Row);
    for (std::string Cell; std::getline(Cells, Cell, '\t');) Fields.push_back(Cell);
    ASSERT_EQ(Fields.size(), 6u) << Row;
    SCOPED_TRACE(Fields[0]);
    auto Bytes = [](const std::string& Hex) {
      const std::vector<uint8_t> b = test::FromHex(Hex == "-" ? "" : Hex);
      return std::string(b.begin(), b.end());
    };
    const TVerdict V = Decode(Bytes(Fields[2]), Fields[1]);
    EXPECT_EQ(V.Status, Fields[3]);
    EXPECT_EQ(V.Message, Fields[4]);
    if (V.Status == "NV_OK") {
      EXPECT_EQ(V.Text, Bytes(Fields[5]));
    }
    ++Rows;
  }
  EXPECT_GT(Rows, 0);
}

// What may surround a line, in any amount, and what may not.
TEST(FormDecoder, OnePolicyOnWhatSurroundsALine) {
  const std::string Cbc = Line(cmCBC, "9");
  const struct {
    const char* Name;
    std::string Input;
    bool Accepted;
  } Cases[] = {
      {"5,000 line breaks after", Cbc + std::string(5000, '\n'), true},
      {"100,000 line breaks after", Cbc + std::string(100000, '\n'), true},
      {"20,000 blanks after", Cbc + std::string(20000, ' '), true},
      {"CR LF pairs after", Cbc + std::string(3000, '\r') + "\n", true},
      {"blanks before", std::string(300, ' ') + "\t\r\n" + Cbc, true},
      {"a byte order mark before", "\xEF\xBB\xBF" + Cbc, true},
      {"a byte order mark and blanks before", "\xEF\xBB\xBF \n" + Cbc, true},
      {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + Cbc, false},
      {"a data character after", Cbc + "\n;", false},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const TVerdict V = Decode(c.Input);
    if (c.Accepted) {
      EXPECT_EQ(V.Status, "NV_OK") << V.Message;
      EXPECT_EQ(V.Text, FixtureText(9));
    } else {
      EXPECT_NE(V.Status, "NV_OK");
    }
  }
  // A byte order mark belongs before a line only.
  EXPECT_EQ(Decode("\xEF\xBB\xBF" + ReadFixture("cbc-9.nv")).Message,
            "corrupt header (unknown format version)");
}

// Each byte of the input is read at most twice, once for the IV behind the data and once in
// order (and its first bytes once more, for the form); a long run after a line is read back
// only as far as its last data characters.
TEST(FormDecoder, ReadsTheInputOnceAndItsEndOnce) {
  for (const std::string& Input : {ReadFixture("cbc-65537.nv"), ReadFixture("cbc-65537.txt"),
                                   Line(cmCBC, "9") + std::string(200000, '\n')}) {
    TStringSource Source(Input);
    TStringSink Sink;
    DecodeForm(kFixtureKey, Source, Sink);
    EXPECT_LE(Source.Read, 2 * Input.size() + FormProbeSize);
  }
}

TEST(FormDecoder, KeyErrorsComeBeforeTheDataAndTheSourcesErrorsPassThrough) {
  TStringSource Source(ReadFixture("cbc-9.nv"));
  TStringSink Sink;
  EXPECT_THROW(DecodeForm("short", Source, Sink), Exception);
  EXPECT_TRUE(Sink.Bytes.empty());

  class TFailing : public TStringSource {
   public:
    using TStringSource::TStringSource;
    void ReadAt(uint64_t Offset, void* Buffer, size_t Count) override {
      if (Offset > 100) throw EReadError("disk gone");
      TStringSource::ReadAt(Offset, Buffer, Count);
    }
  } Failing(ReadFixture("cbc-65537.nv"));
  try {
    DecodeForm(kFixtureKey, Failing, Sink);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), "disk gone");
  }
}

// The header without a key: the same fields as the readers give, more bytes asked for while
// they cannot tell, and the readers' errors for a header that is wrong.
TEST(FormDecoder, HeaderWithoutAKey) {
  for (const char* Name : {"cbc-9.nv", "ofb-8.nv", "ecb-0.nv", "cfb-7.txt", "cbc-0.txt"}) {
    SCOPED_TRACE(Name);
    const std::string Input = ReadFixture(Name);
    const TVerdict Whole = Decode(Input);
    TFormHeader H;
    ASSERT_TRUE(ParseFormHeader(Input.data(), Input.size(), true, H));
    EXPECT_EQ(H.Form, Whole.Header.Form);
    EXPECT_EQ(H.Mode, Whole.Header.Mode);
    EXPECT_EQ(H.TextLength, Whole.Header.TextLength);
    EXPECT_EQ(H.ByteFormSize, Whole.Header.ByteFormSize);
    EXPECT_EQ(H.FillChecksKey, Whole.Header.FillChecksKey);
    // Too few bytes to tell, while more may come.
    TFormHeader Untouched;
    EXPECT_FALSE(ParseFormHeader(Input.data(), 11, false, Untouched));
  }
  TFormHeader H;
  EXPECT_TRUE(ParseFormHeader("  \r\n", 4, true, H));  // blanks only: the empty text
  EXPECT_EQ(H.Form, fkLine);
  EXPECT_EQ(H.TextLength, 0);
  EXPECT_FALSE(ParseFormHeader("  \r\n", 4, false, H));

  // The readers' messages for what is wrong.
  std::string Form = ReadFixture("cbc-9.nv");
  Form[9] = 1;
  const struct {
    std::string Input;
    std::string Message;
  } Wrong[] = {
      {Form, "corrupt header (reserved bytes 9 to 11 are not zero)"},
      {"EHeader: 0,1,1,x.", Decode("EHeader: 0,1,1,x.").Message},
      {ReadFixture("cbc-9.nv").substr(0, 5), "truncated (shorter than the 12-byte header)"},
      {"plain text", "neither the byte form nor a printable line"},
  };
  for (const auto& w : Wrong) {
    SCOPED_TRACE(w.Message);
    try {
      ParseFormHeader(w.Input.data(), w.Input.size(), true, H);
      ADD_FAILURE() << "accepted";
    } catch (const EFormatError& E) {
      EXPECT_EQ(E.Message(), w.Message);
    }
  }
}

}  // namespace
}  // namespace norvane
