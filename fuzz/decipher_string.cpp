// DecipherString with the filter flag off, on any line and key (the input is a key-length
// byte, the key, then the line). Only the library's exceptions may leave it; a result ends
// in the extra character of code 0; a line in CipherString's header form gives exactly what
// an independent decoder and DecipherBuffer give; and a line whose data holds only the
// data alphabet decodes the same with the filter on.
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
    const TOutcome Got = Decipher(Line, Key, false, false);
    if (!Got.Raised) FUZZ_CHECK(!Got.Result.empty() && Got.Result.back() == '\0');
    if (const auto Want = Expected(Line, Key, false)) FUZZ_CHECK(Got == *Want);
    bool DataLeft = false;
    if (FilterLine(Line, DataLeft) == Line && DataLeft && Line.find('.') != std::string::npos) {
      FUZZ_CHECK(Decipher(Line, Key, true, false) == Got);
    }
  });
  return 0;
}
