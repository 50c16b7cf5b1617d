// CipherString then DecipherString and DecipherText (the input is the mode byte, 8 bytes of
// IV, a key-length byte, the key, a byte that places line noise, then the text). A refused
// call raises the message its first failing check gives (key, then IV, then mode); an
// accepted one writes exactly the line the format prescribes, the same line each time, and
// the line comes back as the text (DecipherText) or the text with its fill and the extra
// character of code 0 (DecipherString), also with blanks and line breaks inserted into the
// data when the filter is on.
#include <cstdint>
#include <string>

#include "fuzz/support/frontend_oracle.h"
#include "fuzz/support/fuzz_support.h"
#include "norvane/core/data_block.h"

using namespace norvane;
using namespace norvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TAllocationCap Cap;
  TInput In(Data, Size);
  const uint8_t Mode = In.Byte();
  const std::string Iv = In.Text(8) + std::string(8, '\0');
  const std::string Key = In.ShortText(63);
  const uint8_t NoiseAt = In.Byte();
  const std::string Text = In.Rest();

  TZavidizCipher Z;
  Z.CipherMode = static_cast<TCipherMode>(Mode);
  Z.InitVect = LoadDataBlock(Iv.data());
  const bool Chained = Mode == cmOFB || Mode == cmCFB || Mode == cmCBC;
  const bool IvSet = Iv.compare(0, 8, std::string(8, '\0')) != 0;

  std::string Line;
  try {
    Line = Z.CipherString(Text, Key);
  } catch (const Exception& e) {
    FUZZ_CHECK(!Text.empty());
    if (Key.size() < 6) {
      FUZZ_CHECK(e.Message() ==
                 "WARNING!: Zavidiz Cypher requires a key of at least six characters.");
    } else if (Key.size() > 48) {
      FUZZ_CHECK(e.Message() == "Key must be shorter than 48 characters.");
    } else if (Chained && !IvSet) {
      FUZZ_CHECK(e.Message() ==
                 "You must set and Initialization Vector in this mode of operation.");
    } else {
      FUZZ_CHECK(Mode > cmCBC);
      FUZZ_CHECK(e.Message() == "CipherString: unknown cipher mode " + std::to_string(Mode) +
                                    "; the text was not enciphered.");
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (Text.empty()) {
    FUZZ_CHECK(Line.empty());
    return 0;
  }
  FUZZ_CHECK(Key.size() >= 6 && Key.size() <= 48 && Mode <= cmCBC && (!Chained || IvSet));
  FUZZ_CHECK(Z.CipherMode == Mode && Z.InitVect == LoadDataBlock(Iv.data()));

  // The line: the fixed header with the byte-form size, then 4 characters per 3 bytes.
  const size_t Blocks = (Text.size() + 7) / 8;
  const size_t N = 12 + 8 * Blocks + (Chained ? 8 : 0);
  const std::string Header = "EHeader: 0,1,1," + std::to_string(N) + ".";
  FUZZ_CHECK(Line.size() == Header.size() + 4 * ((N + 2) / 3));
  FUZZ_CHECK(Line.compare(0, Header.size(), Header) == 0);
  for (size_t i = Header.size(); i < Line.size(); ++i) FUZZ_CHECK(Line[i] >= ';' && Line[i] <= 'z');
  FUZZ_CHECK(Z.CipherString(Text, Key) == Line);

  const TOutcome Exact = Decipher(Line, Key, false, true);
  FUZZ_CHECK(!Exact.Raised && Exact.Result == Text && Exact.Mode == Mode);
  const TOutcome Whole = Decipher(Line, Key, false, false);
  FUZZ_CHECK(!Whole.Raised && Whole.Mode == Mode);
  FUZZ_CHECK(Whole.Result == Text + std::string(8 * Blocks - Text.size() + 1, '\0'));
  const auto Want = Expected(Line, Key, true);
  FUZZ_CHECK(Want && *Want == Exact);

  // Noise in the data part is dropped by the filter.
  std::string Noisy = Line;
  Noisy.insert(Header.size() + NoiseAt % (Line.size() - Header.size() + 1), " \r\n\t\"'");
  const TOutcome Filtered = Decipher(Noisy, Key, true, true);
  FUZZ_CHECK(!Filtered.Raised && Filtered.Result == Text && Filtered.Mode == Mode);
  return 0;
}
