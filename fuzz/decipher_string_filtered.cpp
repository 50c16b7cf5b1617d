// DecipherString with the filter flag on (the input is a key-length byte, the key, then the
// line): it must give what the flag off gives for the line with every character outside
// ";".."z" after the "." removed, and an empty result, with CipherMode untouched, when no
// data character is left.
#include <cstdint>
#include <string>

#include "fuzz/support/frontend_oracle.h"
#include "fuzz/support/fuzz_support.h"

using namespace norvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TAllocationCap Cap;
  TInput In(Data, Size);
  const std::string Key = In.ShortText(63);
  const std::string Line = In.Rest();
  Raises([&] {
    const TOutcome Got = Decipher(Line, Key, true, false);
    bool DataLeft = false;
    const std::string Filtered = FilterLine(Line, DataLeft);
    if (!DataLeft) {
      FUZZ_CHECK(!Got.Raised && Got.Result.empty() && Got.Mode == kModeSentinel);
      return;
    }
    FUZZ_CHECK(Decipher(Filtered, Key, false, false) == Got);
    if (const auto Want = Expected(Filtered, Key, false)) FUZZ_CHECK(Got == *Want);
  });
  return 0;
}
