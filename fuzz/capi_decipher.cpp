// The C interface's decipher calls on any input: nv_cipher_decrypt_string and _text on a line,
// and nv_cipher_decrypt_buffer on bytes (the input is a flags byte: bit 0 the filter flag,
// bits 1 and 2 the mode of the buffer call; a key-length byte, the key, then the line or
// buffer). Nothing may leave the C calls, a status is NV_OK exactly when the C++ call
// returns, the result and message are the C++ ones, the output is never longer than the line
// (the documented bound), and a size query gives the size of the result.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fuzz/support/frontend_oracle.h"
#include "fuzz/support/fuzz_support.h"
#include "norvane/capi/norvane_c.h"

using namespace norvane::fuzz;

namespace {

void CheckLine(nv_cipher* Cipher, const std::string& Line, const std::string& Key, bool Filter,
               bool Text) {
  TOutcome Want;
  try {
    Want = Decipher(Line, Key, Filter, Text);
  } catch (const std::bad_alloc&) {
    return;  // the allocation cap: nothing to compare with
  }
  auto* Call = Text ? nv_cipher_decrypt_text : nv_cipher_decrypt_string;
  std::vector<char> Out(Line.size() + 1, '\x5a');
  size_t Len = 12345;
  const int Status = Call(Cipher, Line.data(), Line.size(), Key.data(), Key.size(), Filter,
                          Out.data(), Line.size(), &Len);
  if (Status == NV_E_NO_MEMORY) return;
  FUZZ_CHECK(Status != NV_E_BUFFER_TOO_SMALL);
  FUZZ_CHECK((Status == NV_OK) == !Want.Raised);
  if (Want.Raised) {
    FUZZ_CHECK(Status == NV_E_EXCEPTION || Status == NV_E_CONVERT);
    FUZZ_CHECK(nv_last_error_code() == Status);
    std::string Message = Want.Message;  // a quoted zero byte reads as "?"
    std::replace(Message.begin(), Message.end(), '\0', '?');
    FUZZ_CHECK(Message == nv_last_error_message());
    return;
  }
  FUZZ_CHECK(Len <= Line.size());
  FUZZ_CHECK(std::string(Out.data(), Len) == Want.Result);
  FUZZ_CHECK(Out[Line.size()] == '\x5a');
  int Mode = -1;
  FUZZ_CHECK(nv_cipher_get_mode(Cipher, &Mode) == NV_OK);
  if (Want.Mode != kModeSentinel) FUZZ_CHECK(Mode == Want.Mode);
  size_t Query = 0;
  const int Again =
      Call(Cipher, Line.data(), Line.size(), Key.data(), Key.size(), Filter, nullptr, 0, &Query);
  if (Again == NV_E_NO_MEMORY) return;
  FUZZ_CHECK(Again == NV_OK && Query == Len);
}

void CheckBuffer(int Mode, const std::string& Key, const std::string& Data) {
  if (Data.size() > 4096) return;
  nv_cipher* Cipher = nullptr;
  if (nv_cipher_create(&Cipher) != NV_OK) return;
  FUZZ_CHECK(nv_cipher_set_mode(Cipher, Mode) == NV_OK);
  std::string Ours = Data;
  const int Status = nv_cipher_decrypt_buffer(
      Cipher, Ours.data(), static_cast<int32_t>(Ours.size()), Key.data(), Key.size());
  nv_cipher_destroy(Cipher);
  if (Status == NV_E_NO_MEMORY) return;
  std::string Theirs = Data;
  norvane::TCipherResult Result = norvane::crOK;
  bool Raised = false;
  std::string Message;
  try {
    norvane::TZavidizCipher C;
    C.CipherMode = static_cast<norvane::TCipherMode>(Mode);
    Result = C.DecipherBuffer(Theirs.data(), static_cast<int32_t>(Theirs.size()), Key);
  } catch (const norvane::Exception& E) {
    Raised = true;
    Message = E.Message();
  } catch (const std::bad_alloc&) {
    return;
  }
  if (Raised) {
    std::replace(Message.begin(), Message.end(), '\0', '?');
    FUZZ_CHECK(Status == NV_E_EXCEPTION && Message == nv_last_error_message());
    return;
  }
  const int Expected = Result == norvane::crOK             ? NV_OK
                       : Result == norvane::crMinSizeError ? NV_E_MIN_SIZE
                       : Result == norvane::crModSizeError ? NV_E_MOD_SIZE
                                                           : NV_E_CIPHER_FAILURE;
  FUZZ_CHECK(Status == Expected);
  FUZZ_CHECK(Ours == Theirs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TAllocationCap Cap;
  TInput In(Data, Size);
  const uint8_t Flags = In.Byte();
  const bool Filter = (Flags & 1) != 0;
  const std::string Key = In.ShortText(63);
  const std::string Rest = In.Rest();
  nv_cipher* Cipher = nullptr;
  if (nv_cipher_create(&Cipher) != NV_OK) return 0;
  CheckLine(Cipher, Rest, Key, Filter, false);
  CheckLine(Cipher, Rest, Key, Filter, true);
  nv_cipher_destroy(Cipher);
  CheckBuffer((Flags >> 1) & 3, Key, Rest);
  return 0;
}
