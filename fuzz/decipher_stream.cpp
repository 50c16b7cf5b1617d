// DecipherStream with the mode, key and data from the input (a mode byte; a key-length byte
// and the key; a byte giving how many of the data bytes, 0 to 15, stand before the stream's
// position; then the data), on a memory stream. The size checks and a bad key leave the
// stream and its position as they were; otherwise only the bytes after the position change,
// they equal what DecipherBuffer makes of them (less the IV in a chained mode, which is cut
// off), the position ends at the end (a mode outside the four processes nothing), and CipherStream
// with that IV restores the stream.
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/key_rules.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/memory_stream.h"

using namespace norvane;
using namespace norvane::fuzz;

namespace {

std::string Bytes(TMemoryStream& S) {
  return std::string(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TAllocationCap Cap;
  TInput In(Data, Size);
  const uint8_t Mode = In.Byte();
  const std::string Key = In.ShortText(63);
  const uint8_t PrefixByte = In.Byte();
  const std::string All = In.Rest();
  const size_t Prefix = PrefixByte % 16 < All.size() ? PrefixByte % 16 : All.size();
  const std::string Plain = All.substr(Prefix);
  const auto Length = static_cast<int64_t>(Plain.size());
  const bool Chained = Mode == cmOFB || Mode == cmCFB || Mode == cmCBC;

  TMemoryStream S;
  S.WriteBuffer(All.data(), static_cast<int32_t>(All.size()));
  S.SetPosition(static_cast<int64_t>(Prefix));
  TZavidizCipher Z;
  Z.CipherMode = static_cast<TCipherMode>(Mode);
  TCipherResult r;
  try {
    r = Z.DecipherStream(S, Key);
  } catch (const Exception& e) {
    FUZZ_CHECK(Length >= 8 && Length % 8 == 0);
    FUZZ_CHECK(!KeyError(Key).empty() && e.Message() == KeyError(Key));
    FUZZ_CHECK(Bytes(S) == All && S.Position() == static_cast<int64_t>(Prefix));
    return 0;
  }
  if (Length < 8 || Length % 8 != 0) {
    FUZZ_CHECK(r == (Length < 8 ? crMinSizeError : crModSizeError));
    FUZZ_CHECK(Bytes(S) == All && S.Position() == static_cast<int64_t>(Prefix));
    return 0;
  }
  FUZZ_CHECK(r == crOK && KeyError(Key).empty());
  if (Mode > cmCBC) {
    // An unknown mode sets the key and processes nothing: the position stays too.
    FUZZ_CHECK(Bytes(S) == All && S.Position() == static_cast<int64_t>(Prefix));
    return 0;
  }

  std::string Expected = Plain;
  TZavidizCipher B;
  B.CipherMode = static_cast<TCipherMode>(Mode);
  FUZZ_CHECK(B.DecipherBuffer(Expected.data(), static_cast<int32_t>(Length), Key) == crOK);
  if (Chained) Expected.resize(Expected.size() - 8);
  FUZZ_CHECK(Bytes(S) == All.substr(0, Prefix) + Expected);
  FUZZ_CHECK(S.Position() == S.Size());

  // Back again from the same position.
  const std::string Iv = Plain.substr(Plain.size() - 8);
  TZavidizCipher Back;
  Back.CipherMode = static_cast<TCipherMode>(Mode);
  Back.InitVect = LoadDataBlock(Iv.data());
  S.SetPosition(static_cast<int64_t>(Prefix));
  const std::string Deciphered = Bytes(S);
  if (Expected.empty()) {
    // A chained stream of only an IV deciphers to nothing; there is nothing to encipher.
    FUZZ_CHECK(Back.CipherStream(S, Key) == crMinSizeError);
    return 0;
  }
  if (Chained && Iv == std::string(8, '\0')) {
    // The data's IV is all zero, which no CipherStream can have written: it refuses it.
    bool Refused = false;
    try {
      Back.CipherStream(S, Key);
    } catch (const Exception& e) {
      Refused = e.Message() == "You must set and Initialization Vector in this mode of operation.";
    }
    FUZZ_CHECK(Refused && Bytes(S) == Deciphered);
    return 0;
  }
  FUZZ_CHECK(Back.CipherStream(S, Key) == crOK);
  FUZZ_CHECK(Bytes(S) == All && S.Position() == S.Size());
  return 0;
}
