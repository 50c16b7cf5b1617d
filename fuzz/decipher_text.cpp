// DecipherText, the exact-length decipher (the input is a flags byte whose bit 0 is the
// filter flag, a key-length byte, the key, then the line). It fails as DecipherString fails;
// where DecipherString returns bytes, DecipherText returns their first L bytes for a stored
// length L that fits the data (at most 7 fill bytes) or raises one of its own two messages;
// and for a line in CipherString's header form it gives exactly what an independent
// decoder and DecipherBuffer give.
#include <cstdint>
#include <string>

#include "fuzz/support/frontend_oracle.h"
#include "fuzz/support/fuzz_support.h"

using namespace norvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TAllocationCap Cap;
  TInput In(Data, Size);
  const bool Filter = In.Flag();
  const std::string Key = In.ShortText(63);
  const std::string Line = In.Rest();
  Raises([&] {
    const TOutcome Text = Decipher(Line, Key, Filter, true);
    const TOutcome String = Decipher(Line, Key, Filter, false);
    if (String.Raised || String.Result.empty()) {
      FUZZ_CHECK(Text == String);
    } else {
      FUZZ_CHECK(Text.Mode == String.Mode);
      if (Text.Raised) {
        FUZZ_CHECK(Text.Message == "Decoding string error: the data could not be deciphered." ||
                   Text.Message ==
                       "Decoding string error: the stored text length does not fit the data.");
      } else {
        const size_t Fill = String.Result.size() - 1 - Text.Result.size();
        FUZZ_CHECK(Text.Result.size() < String.Result.size() && Fill < 8);
        FUZZ_CHECK(String.Result.compare(0, Text.Result.size(), Text.Result) == 0);
      }
    }
    if (!Filter) {
      if (const auto Want = Expected(Line, Key, true)) FUZZ_CHECK(Text == *Want);
    }
  });
  return 0;
}
