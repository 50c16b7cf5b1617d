// DecipherBuffer with the mode, key and data from the input (a mode byte, any of 0..255; a
// key-length byte and the key; a byte whose bit 0 asks for a negative count as well; then
// the data). The size checks come before the key and touch nothing; a bad key raises its
// message and touches nothing; otherwise the result is crOK, a mode outside the four leaves
// the data as it is, a chained mode leaves the IV in the last 8 bytes, and CipherBuffer with
// that IV (ECB: with none) turns the result back into the data.
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/key_rules.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/zavidiz_cipher.h"

using namespace norvane;
using namespace norvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TAllocationCap Cap;
  TInput In(Data, Size);
  const uint8_t Mode = In.Byte();
  const std::string Key = In.ShortText(63);
  const bool Negative = In.Flag();
  const std::string Plain = In.Rest();
  const auto Count = static_cast<int32_t>(Plain.size());
  const bool Chained = Mode == cmOFB || Mode == cmCFB || Mode == cmCBC;

  TZavidizCipher Z;
  Z.CipherMode = static_cast<TCipherMode>(Mode);
  std::string Buffer = Plain;
  if (Negative) FUZZ_CHECK(Z.DecipherBuffer(Buffer.data(), -1 - Count, Key) == crMinSizeError);

  TCipherResult r;
  try {
    r = Z.DecipherBuffer(Buffer.data(), Count, Key);
  } catch (const Exception& e) {
    FUZZ_CHECK(Count >= 8 && Count % 8 == 0);
    FUZZ_CHECK(!KeyError(Key).empty() && e.Message() == KeyError(Key));
    FUZZ_CHECK(Buffer == Plain);
    return 0;
  }
  FUZZ_CHECK(Z.CipherMode == Mode);
  if (Count < 8 || Count % 8 != 0) {
    FUZZ_CHECK(r == (Count < 8 ? crMinSizeError : crModSizeError));
    FUZZ_CHECK(Buffer == Plain);
    return 0;
  }
  FUZZ_CHECK(r == crOK && KeyError(Key).empty());
  if (Mode > cmCBC) {
    FUZZ_CHECK(Buffer == Plain);
    return 0;
  }
  const std::string Iv = Plain.substr(Plain.size() - 8);
  if (Chained) FUZZ_CHECK(Buffer.compare(Buffer.size() - 8, 8, Iv) == 0);

  // Back again: CipherBuffer with the IV the data carried.
  TZavidizCipher Back;
  Back.CipherMode = static_cast<TCipherMode>(Mode);
  Back.InitVect = LoadDataBlock(Iv.data());
  const bool IvSet = Iv != std::string(8, '\0');
  std::string Again = Buffer;
  const TCipherResult b = Back.CipherBuffer(Again.data(), Count, Key);
  if (Chained && !IvSet) {
    FUZZ_CHECK(b == crFailure && Again == Buffer);
  } else {
    FUZZ_CHECK(b == crOK && Again == Plain);
  }
  return 0;
}
