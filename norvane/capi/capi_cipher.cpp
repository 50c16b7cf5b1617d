// The C interface of TZavidizCipher: modes, IV, buffers, the string format and streams.
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "norvane/capi/callback_stream.h"
#include "norvane/capi/capi_status.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_errors.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/file_stream.h"

// What a C caller holds as its handle. The mode and IV are fields of the one cipher object inside,
// so what the setters store serves the calls that follow.
struct nv_cipher {
  norvane::TZavidizCipher Cipher;
};

namespace {

using norvane::capi::Fail;
using norvane::capi::Guard;
using norvane::capi::TSecretText;

// Used before any work starts, so a call refused this way has not touched the cipher, the buffers
// or the stream.
int InvalidArgument(const char* What) {
  return Fail(NV_E_INVALID_ARGUMENT, What);
}

// The status of a TCipherResult, with a message of its own (the library has none for these).
int ResultStatus(norvane::TCipherResult Result) {
  // Results reach here only from the buffer, stream and file calls; the string calls return their
  // text and report trouble by raising.
  switch (Result) {
    case norvane::crOK:
      return NV_OK;
    case norvane::crMinSizeError:
      return Fail(NV_E_MIN_SIZE, "Fewer than 8 bytes to process");
    case norvane::crModSizeError:
      return Fail(NV_E_MOD_SIZE, "The size is not a multiple of 8 bytes");
    default:
      return Fail(NV_E_CIPHER_FAILURE, "The data could not be processed (failure caught)");
  }
}

// NULL is accepted only as the empty key. The length rule is not checked here: a key that is too
// short or too long is refused by the cipher itself.
bool KeyOk(const void* Key, size_t KeyLen) {
  return Key != nullptr || KeyLen == 0;
}

// The exact size of CipherString's line for a text of TextLen bytes: 0 for the empty text,
// else the codec's line; false beyond the format's limit. A mode outside the four (which
// CipherString refuses with its own message) is counted as a chained one, as before.
bool LineSize(int Mode, size_t TextLen, size_t& Size) {
  if (TextLen == 0) {
    Size = 0;
    return true;
  }
  uint64_t Line = 0;
  // Only the choice between chained and unchained matters for an unknown mode, so cmCBC stands in
  // to give the size query an answer.
  if (!norvane::FormSize(norvane::fkLine, norvane::IsKnownMode(Mode) ? Mode : norvane::cmCBC,
                         TextLen, Line)) {
    return false;
  }
  Size = static_cast<size_t>(Line);
  return true;
}

// Shared by the size query and the encrypting call, so both refuse the same text with the same
// status and message.
int TooLongForString(size_t TextLen) {
  return Fail(NV_E_FORMAT_TOO_LONG, norvane::detail::StringTooLongMessage(TextLen));
}

// DecipherString or DecipherText into the caller's buffer.
using TLineOperation = std::string (norvane::TZavidizCipher::*)(const std::string&,
                                                                const std::string&, bool);
int DecipherLine(TLineOperation Operation, nv_cipher* Cipher, const char* Line, size_t LineLen,
                 const void* Key, size_t KeyLen, int Filter, void* Out, size_t OutSize,
                 size_t* OutLen) {
  // Out is not checked here because CopyOut receives it together with OutSize and OutLen. A NULL
  // Line passes only with length 0.
  if (Cipher == nullptr || OutLen == nullptr || (Line == nullptr && LineLen != 0) ||
      !KeyOk(Key, KeyLen))
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    // The key and the deciphered text are held in TSecretText, while the line, which is
    // ciphertext, stays in an ordinary string.
    TSecretText KeyText(Key, KeyLen);
    // Keeps a NULL Line, legal at length 0, away from the string constructor.
    const std::string LineText = LineLen == 0 ? std::string() : std::string(Line, LineLen);
    TSecretText Text;
    // The text's length is known only after deciphering, so a call made just to learn the size
    // costs the full work, and so does the repeat with a larger buffer.
    Text = (Cipher->Cipher.*Operation)(LineText, KeyText.Get(), Filter != 0);
    return norvane::capi::CopyOut(Text.Get().data(), Text.Get().size(), Out, OutSize, OutLen);
  });
}

// CipherStream or DecipherStream over the caller's callbacks; on success every byte has been
// written back.
using TStreamOperation = norvane::TCipherResult (norvane::TZavidizCipher::*)(norvane::TStream&,
                                                                             const std::string&);
int StreamOperation(TStreamOperation Operation, nv_cipher* Cipher,
                    const nv_stream_callbacks* Stream, const void* Key, size_t KeyLen) {
  // All four callbacks are needed because the adapter asks for position and size at once and the
  // cipher rewrites the data in place. set_size may be NULL: the adapter checks it when a resize
  // is requested.
  if (Cipher == nullptr || Stream == nullptr || Stream->read == nullptr ||
      Stream->write == nullptr || Stream->seek == nullptr || Stream->size == nullptr ||
      !KeyOk(Key, KeyLen))
    return InvalidArgument("A required argument or callback is NULL");
  return Guard([&] {
    TSecretText KeyText(Key, KeyLen);
    // Declared inside Guard since its constructor already calls the caller's seek and size and
    // raises when either fails.
    norvane::capi::TCallbackStream Adapter(*Stream);
    const int Status = ResultStatus((Cipher->Cipher.*Operation)(Adapter, KeyText.Get()));
    // Without Finish the last window of changed bytes would be lost. After a failure it is dropped
    // on purpose of the status, but windows already handed over stay written in the caller's
    // stream.
    if (Status == NV_OK) Adapter.Finish();
    return Status;
  });
}

}  // namespace

extern "C" {

int NV_CALL nv_cipher_create(nv_cipher** out) {
  if (out == nullptr) return InvalidArgument("out is NULL");
  *out = nullptr;
  // The handle is stored only once construction has succeeded, so after a failure the caller still
  // finds the NULL set above.
  return Guard([&] {
    *out = new nv_cipher;
    return NV_OK;
  });
}

int NV_CALL nv_cipher_destroy(nv_cipher* cipher) {
  // Deleting NULL does nothing, so a caller may destroy a handle that was never created.
  delete cipher;
  return NV_OK;
}

int NV_CALL nv_cipher_set_mode(nv_cipher* cipher, int mode) {
  if (cipher == nullptr) return InvalidArgument("cipher is NULL");
  // The range test relies on NV_MODE_OFB being the lowest and NV_MODE_CBC the highest mode, and
  // the cast below on both enumerations using the same numbers.
  if (mode < NV_MODE_OFB || mode > NV_MODE_CBC) return InvalidArgument("Unknown cipher mode");
  cipher->Cipher.CipherMode = static_cast<norvane::TCipherMode>(mode);
  return NV_OK;
}

int NV_CALL nv_cipher_get_mode(const nv_cipher* cipher, int* mode) {
  if (cipher == nullptr || mode == nullptr) return InvalidArgument("A required argument is NULL");
  *mode = cipher->Cipher.CipherMode;
  return NV_OK;
}

int NV_CALL nv_cipher_set_iv(nv_cipher* cipher, const uint8_t iv[8]) {
  if (cipher == nullptr || iv == nullptr) return InvalidArgument("A required argument is NULL");
  // Exactly 8 bytes are read. The IV is stored whatever the mode is, so mode and IV can be set in
  // either order.
  cipher->Cipher.InitVect = norvane::LoadDataBlock(iv);
  return NV_OK;
}

int NV_CALL nv_cipher_get_iv(const nv_cipher* cipher, uint8_t iv[8]) {
  if (cipher == nullptr || iv == nullptr) return InvalidArgument("A required argument is NULL");
  norvane::StoreDataBlock(cipher->Cipher.InitVect, iv);
  return NV_OK;
}

int NV_CALL nv_cipher_encrypt_buffer(nv_cipher* cipher, void* buffer, int32_t count,
                                     const void* key, size_t key_len) {
  // A NULL buffer passes when count is zero or negative; the cipher then judges the count and its
  // result becomes the status.
  if (cipher == nullptr || (buffer == nullptr && count > 0) || !KeyOk(key, key_len))
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    TSecretText Key(key, key_len);
    // Works in place: the caller's buffer is both the input and the output, and its length does
    // not change.
    return ResultStatus(cipher->Cipher.CipherBuffer(buffer, count, Key.Get()));
  });
}

int NV_CALL nv_cipher_decrypt_buffer(nv_cipher* cipher, void* buffer, int32_t count,
                                     const void* key, size_t key_len) {
  if (cipher == nullptr || (buffer == nullptr && count > 0) || !KeyOk(key, key_len))
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    TSecretText Key(key, key_len);
    return ResultStatus(cipher->Cipher.DecipherBuffer(buffer, count, Key.Get()));
  });
}

int NV_CALL nv_cipher_string_size(const nv_cipher* cipher, size_t text_len, size_t* line_len) {
  if (cipher == nullptr || line_len == nullptr)
    return InvalidArgument("A required argument is NULL");
  size_t Need = 0;
  // The answer depends on the mode held at this moment, so a mode change between this query and
  // the encrypting call can make the size wrong.
  if (!LineSize(cipher->Cipher.CipherMode, text_len, Need)) return TooLongForString(text_len);
  *line_len = Need;
  return NV_OK;
}

int NV_CALL nv_cipher_encrypt_string(nv_cipher* cipher, const void* text, size_t text_len,
                                     const void* key, size_t key_len, char* out, size_t out_size,
                                     size_t* out_len) {
  if (cipher == nullptr || out_len == nullptr || (text == nullptr && text_len != 0) ||
      !KeyOk(key, key_len))
    return InvalidArgument("A required argument is NULL");
  size_t Need = 0;
  // The size is worked out without enciphering, so a query with a NULL out needs no valid key and
  // does no cipher work.
  if (!LineSize(cipher->Cipher.CipherMode, text_len, Need)) return TooLongForString(text_len);
  *out_len = Need;
  if (out == nullptr) return NV_OK;
  // The needed size has already been stored in out_len, so the caller can allocate that much and
  // repeat the call. For an empty text Need is 0 and a zero-sized buffer is enough.
  if (out_size < Need) return Fail(NV_E_BUFFER_TOO_SMALL, "The output buffer is too small");
  return Guard([&] {
    TSecretText Key(key, key_len);
    TSecretText Text(text, text_len);
    const std::string Line = cipher->Cipher.CipherString(Text.Get(), Key.Get());
    return norvane::capi::CopyOut(Line.data(), Line.size(), out, out_size, out_len);
  });
}

int NV_CALL nv_cipher_decrypt_string(nv_cipher* cipher, const char* line, size_t line_len,
                                     const void* key, size_t key_len, int filter, void* out,
                                     size_t out_size, size_t* out_len) {
  // Both line calls share DecipherLine and differ only in the member function they pass, so
  // argument checks and copying stay the same for the two.
  return DecipherLine(&norvane::TZavidizCipher::DecipherString, cipher, line, line_len, key,
                      key_len, filter, out, out_size, out_len);
}

int NV_CALL nv_cipher_decrypt_text(nv_cipher* cipher, const char* line, size_t line_len,
                                   const void* key, size_t key_len, int filter, void* out,
                                   size_t out_size, size_t* out_len) {
  return DecipherLine(&norvane::TZavidizCipher::DecipherText, cipher, line, line_len, key, key_len,
                      filter, out, out_size, out_len);
}

int NV_CALL nv_cipher_encrypt_stream(nv_cipher* cipher, const nv_stream_callbacks* stream,
                                     const void* key, size_t key_len) {
  // The stream is processed from the caller's current position, which the adapter takes over when
  // it is built.
  return StreamOperation(&norvane::TZavidizCipher::CipherStream, cipher, stream, key, key_len);
}

int NV_CALL nv_cipher_decrypt_stream(nv_cipher* cipher, const nv_stream_callbacks* stream,
                                     const void* key, size_t key_len) {
  return StreamOperation(&norvane::TZavidizCipher::DecipherStream, cipher, stream, key, key_len);
}

}  // extern "C"

namespace {

template <bool Encipher>
int FileOperation(nv_cipher* cipher, const char* path, int64_t position, const void* key,
                  size_t key_len) {
  if (cipher == nullptr || path == nullptr || !KeyOk(key, key_len))
    return InvalidArgument("A required argument is NULL");
  return Guard([&] {
    TSecretText Key(key, key_len);
    norvane::TFileStream File(path, norvane::fmOpenReadWrite);
    // The size is known only after opening, which is why this check stands inside Guard. A
    // position equal to the size is accepted and leaves no bytes to process: for a 100-byte file
    // 100 passes and 101 does not.
    if (position < 0 || position > File.Size())
      return InvalidArgument("The position is outside the file");
    File.SetPosition(position);
    const norvane::TCipherResult Result = Encipher ? cipher->Cipher.CipherStream(File, Key.Get())
                                                   : cipher->Cipher.DecipherStream(File, Key.Get());
    const int Status = ResultStatus(Result);
    // Flushed here rather than left to the destructor, so that a failing last write can still
    // become this call's status.
    if (Status == NV_OK) File.FlushBuffer();
    return Status;
  });
}

}  // namespace

extern "C" {

int NV_CALL nv_cipher_encrypt_file(nv_cipher* cipher, const char* path, int64_t position,
                                   const void* key, size_t key_len) {
  return FileOperation<true>(cipher, path, position, key, key_len);
}

int NV_CALL nv_cipher_decrypt_file(nv_cipher* cipher, const char* path, int64_t position,
                                   const void* key, size_t key_len) {
  return FileOperation<false>(cipher, path, position, key, key_len);
}

}  // extern "C"
