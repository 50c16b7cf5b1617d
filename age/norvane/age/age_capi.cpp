// The C interface over TAgeWriter: status codes, the per-thread last error, the handle.
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "age_error.h"
#include "age_writer.h"
#include "bech32.h"
#include "norvane/age/norvane_age.h"

// Wraps the writer in plain C functions that turn exceptions into status codes. A call first
// checks its pointers, then runs the C++ work inside Guard, which records a failure through Fail
// in a thread-local slot that the last-error functions read. A handle goes from create through
// configuration, start, write and finish to destroy, and the wrapped writer itself enforces that
// order. A successful call leaves the slot as it was, so the last error means something only after
// a call has returned a failure.
struct nv_age_writer {
  norvane::age::TAgeWriter Writer;
};

namespace {

struct TLastError {
  int Code = NV_AGE_OK;
  std::string Message;
  // Set when the text could not be stored, so that MessageOf answers with a literal that needs no
  // memory.
  bool MessageLost = false;
};

// The slot is built on a thread's first use, with NV_AGE_OK and an empty message, so threads never
// see each other's errors.
TLastError& LastError() {
  thread_local TLastError Error;
  return Error;
}

const char* MessageOf(const TLastError& Error) {
  return Error.MessageLost ? "Out of memory (the message could not be kept)"
                           : Error.Message.c_str();
}

// The code is stored before the text, since copying the text may need memory. If that copy throws,
// the code still stands and the exception stays inside this noexcept function.
int Fail(int Code, std::string_view Text) noexcept {
  TLastError& error = LastError();
  error.Code = Code;
  try {
    error.Message.assign(Text.data(), Text.size());
    error.MessageLost = false;
  } catch (...) {
    error.Message.clear();
    error.MessageLost = true;
  }
  return Code;
}

// The order of the handlers matters: TAgeError and bad_alloc both derive from std::exception, so
// the general handler has to come after them or it would hide their specific codes. Nothing thrown
// by Body reaches the C caller.
template <class TBody>
int Guard(TBody&& Body) noexcept {
  try {
    Body();
    return NV_AGE_OK;
  } catch (const norvane::age::TAgeError& e) {
    return Fail(e.Code(), e.what());
  } catch (const std::bad_alloc&) {
    return Fail(NV_AGE_E_NO_MEMORY, "Out of memory");
  } catch (const std::exception& e) {
    return Fail(NV_AGE_E_UNKNOWN, e.what());
  } catch (...) {
    return Fail(NV_AGE_E_UNKNOWN, "Unknown failure");
  }
}

int NullArgument(const char* Function) {
  return Fail(NV_AGE_E_INVALID_ARGUMENT, std::string(Function) + ": a NULL handle or pointer");
}

}  // namespace

extern "C" {

NV_AGE_API const char* nv_age_status_name(int status) {
  switch (status) {
    case NV_AGE_OK:
      return "NV_AGE_OK";
    case NV_AGE_E_WRITE:
      return "NV_AGE_E_WRITE";
    case NV_AGE_E_NO_MEMORY:
      return "NV_AGE_E_NO_MEMORY";
    case NV_AGE_E_INVALID_ARGUMENT:
      return "NV_AGE_E_INVALID_ARGUMENT";
    case NV_AGE_E_BUFFER_TOO_SMALL:
      return "NV_AGE_E_BUFFER_TOO_SMALL";
    case NV_AGE_E_RECIPIENT:
      return "NV_AGE_E_RECIPIENT";
    case NV_AGE_E_STATE:
      return "NV_AGE_E_STATE";
    case NV_AGE_E_CRYPTO:
      return "NV_AGE_E_CRYPTO";
    case NV_AGE_E_PASSPHRASE:
      return "NV_AGE_E_PASSPHRASE";
    default:
      return "NV_AGE_E_UNKNOWN";
  }
}

NV_AGE_API int nv_age_last_error_code(void) {
  return LastError().Code;
}

// The pointer refers to this thread's slot, so a later failure on the same thread can change or
// invalidate the text. nv_age_last_error_copy gives the caller a copy to keep.
NV_AGE_API const char* nv_age_last_error_message(void) {
  return MessageOf(LastError());
}

NV_AGE_API int nv_age_last_error_copy(char* buffer, size_t size, size_t* needed) {
  const char* message = MessageOf(LastError());
  // The length counts the terminating zero: a message of 13 characters needs 14 bytes. Passing a
  // null buffer asks for the size alone.
  size_t length = std::strlen(message) + 1;
  if (needed != nullptr) *needed = length;
  if (buffer == nullptr) return NV_AGE_OK;
  if (size < length) {
    // Reported without touching the message being copied.
    return NV_AGE_E_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, message, length);
  return NV_AGE_OK;
}

NV_AGE_API int nv_age_api_version(void) {
  return NV_AGE_API_VERSION;
}

NV_AGE_API int nv_age_recipient_check(const char* text, size_t len) {
  // Null with length 0 passes as an empty text and is left to ParseRecipient to judge.
  if (text == nullptr && len != 0) return NullArgument("nv_age_recipient_check");
  norvane::age::TX25519Key key;
  const char* reason = norvane::age::ParseRecipient(std::string_view(text, len), key);
  if (reason == nullptr) return NV_AGE_OK;
  return Fail(NV_AGE_E_RECIPIENT, std::string("not an age recipient: ") + reason);
}

NV_AGE_API int nv_age_writer_create(nv_age_writer** out) {
  if (out == nullptr) return NullArgument("nv_age_writer_create");
  *out = nullptr;
  // The out pointer was cleared first, so a failed allocation leaves the caller with null and not
  // a stale handle.
  return Guard([&] { *out = new nv_age_writer; });
}

NV_AGE_API int nv_age_writer_destroy(nv_age_writer* writer) {
  // Deleting null does nothing. For a live handle the writer's destructor wipes a passphrase still
  // held, whether or not finish was called.
  delete writer;
  return NV_AGE_OK;
}

NV_AGE_API int nv_age_writer_add_recipient(nv_age_writer* writer, const char* text, size_t len) {
  if (writer == nullptr || (text == nullptr && len != 0)) {
    return NullArgument("nv_age_writer_add_recipient");
  }
  return Guard([&] { writer->Writer.AddRecipient(std::string_view(text, len)); });
}

NV_AGE_API int nv_age_writer_set_passphrase(nv_age_writer* writer, const uint8_t* passphrase,
                                            size_t len, int log2_work_factor) {
  if (writer == nullptr || (passphrase == nullptr && len != 0)) {
    return NullArgument("nv_age_writer_set_passphrase");
  }
  return Guard([&] { writer->Writer.SetPassphrase(passphrase, len, log2_work_factor); });
}

NV_AGE_API int nv_age_writer_set_armor(nv_age_writer* writer, int armor) {
  if (writer == nullptr) return NullArgument("nv_age_writer_set_armor");
  return Guard([&] { writer->Writer.SetArmor(armor != 0); });
}

NV_AGE_API int nv_age_writer_start(nv_age_writer* writer, nv_age_write_fn write, void* context) {
  if (writer == nullptr || write == nullptr) return NullArgument("nv_age_writer_start");
  return Guard([&] { writer->Writer.Start({write, context}); });
}

NV_AGE_API int nv_age_writer_write(nv_age_writer* writer, const uint8_t* data, size_t len) {
  // A null argument is turned away before the writer is touched, so its state is unchanged, while
  // a failure inside Write closes it for good.
  if (writer == nullptr || (data == nullptr && len != 0)) {
    return NullArgument("nv_age_writer_write");
  }
  return Guard([&] { writer->Writer.Write(data, len); });
}

NV_AGE_API int nv_age_writer_finish(nv_age_writer* writer) {
  if (writer == nullptr) return NullArgument("nv_age_writer_finish");
  return Guard([&] { writer->Writer.Finish(); });
}

NV_AGE_API int nv_age_writer_plain_size(const nv_age_writer* writer, uint64_t* size) {
  // No state is checked here: the size is 0 before start, the bytes accepted so far while writing,
  // and the kept total afterwards.
  if (writer == nullptr || size == nullptr) return NullArgument("nv_age_writer_plain_size");
  *size = writer->Writer.PlainSize();
  return NV_AGE_OK;
}

}  // extern "C"
