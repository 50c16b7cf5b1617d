// The per-thread failure state, the status names and the library's identity.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "norvane/capi/capi_status.h"
#include "norvane/host/cpu_paths.h"
#include "norvane/host/version.h"

namespace {

// Keeps one failure record per thread and answers C callers' questions about status codes,
// messages and the library's identity. Fail fills the record and the nv_last_error functions read
// it back on the same thread, so one thread never sees another's failure. Nothing here resets the
// record on success, so it is meaningful only after a call has reported failure. The remaining
// functions forward to the host layer, and those that can be refused report it through Fail.
struct TLastError {
  int Code = NV_OK;
  std::string Message;
  bool MessageLost = false;  // the message could not be stored (out of memory)
};

// Each thread's record is built on its first use here, starting as NV_OK with an empty message.
TLastError& LastError() {
  thread_local TLastError Error;
  return Error;
}

// The pointer may lead into the record's own string, so a later Fail on this thread can invalidate
// it.
const char* Message(const TLastError& Error) {
  return Error.MessageLost ? "Out of memory (the message could not be kept)"
                           : Error.Message.c_str();
}

}  // namespace

namespace norvane::capi {

// Returns Code so that a caller can record and return a failure in one statement. Code is stored
// before anything can throw, so it survives even when the message does not.
int Fail(int Code, std::string_view Text) noexcept {
  TLastError& Error = LastError();
  Error.Code = Code;
  try {
    Error.Message.assign(Text.data(), Text.size());
    // A message may quote input bytes; a zero byte would end it early for C callers.
    std::replace(Error.Message.begin(), Error.Message.end(), '\0', '?');
    Error.MessageLost = false;
  } catch (...) {
    // Drops the previous failure's text, which would otherwise be left beside the new code.
    Error.Message.clear();
    Error.MessageLost = true;
  }
  return Code;
}

// OutLen must not be null; it is set before the checks so that a refused caller still learns the
// size. For 20 bytes, a null Out gives 20 and NV_OK, while an OutSize of 16 gives 20 and an error
// with nothing written.
int CopyOut(const void* Data, size_t Size, void* Out, size_t OutSize, size_t* OutLen) {
  *OutLen = Size;
  if (Out == nullptr) return NV_OK;
  if (OutSize < Size) return Fail(NV_E_BUFFER_TOO_SMALL, "The output buffer is too small");
  // memcpy needs valid pointers even for a count of zero, and empty data may come with a null one.
  if (Size != 0) std::memcpy(Out, Data, Size);
  return NV_OK;
}

}  // namespace norvane::capi

extern "C" {

const char* NV_CALL nv_status_name(int status) {
  switch (status) {
    case NV_OK:
      return "NV_OK";
    case NV_E_EXCEPTION:
      return "NV_E_EXCEPTION";
    case NV_E_CONVERT:
      return "NV_E_CONVERT";
    case NV_E_STREAM:
      return "NV_E_STREAM";
    case NV_E_READ:
      return "NV_E_READ";
    case NV_E_WRITE:
      return "NV_E_WRITE";
    case NV_E_FOPEN:
      return "NV_E_FOPEN";
    case NV_E_FCREATE:
      return "NV_E_FCREATE";
    case NV_E_NO_MEMORY:
      return "NV_E_NO_MEMORY";
    case NV_E_INVALID_ARGUMENT:
      return "NV_E_INVALID_ARGUMENT";
    case NV_E_BUFFER_TOO_SMALL:
      return "NV_E_BUFFER_TOO_SMALL";
    case NV_E_MIN_SIZE:
      return "NV_E_MIN_SIZE";
    case NV_E_MOD_SIZE:
      return "NV_E_MOD_SIZE";
    case NV_E_CIPHER_FAILURE:
      return "NV_E_CIPHER_FAILURE";
    case NV_E_FILE:
      return "NV_E_FILE";
    case NV_E_FORMAT_VERSION:
      return "NV_E_FORMAT_VERSION";
    case NV_E_FORMAT_MODE:
      return "NV_E_FORMAT_MODE";
    case NV_E_FORMAT_RESERVED:
      return "NV_E_FORMAT_RESERVED";
    case NV_E_FORMAT_LENGTH:
      return "NV_E_FORMAT_LENGTH";
    case NV_E_FORMAT_TRUNCATED:
      return "NV_E_FORMAT_TRUNCATED";
    case NV_E_FORMAT_TRAILING:
      return "NV_E_FORMAT_TRAILING";
    case NV_E_FORMAT_FILL:
      return "NV_E_FORMAT_FILL";
    case NV_E_FORMAT_LINE_HEADER:
      return "NV_E_FORMAT_LINE_HEADER";
    case NV_E_FORMAT_LINE_SIZE:
      return "NV_E_FORMAT_LINE_SIZE";
    case NV_E_FORMAT_TOO_LONG:
      return "NV_E_FORMAT_TOO_LONG";
    case NV_E_FORMAT_SEQUENCE:
      return "NV_E_FORMAT_SEQUENCE";
    case NV_E_FORMAT_UNKNOWN:
      return "NV_E_FORMAT_UNKNOWN";
    case NV_E_DIGEST_MISMATCH:
      return "NV_E_DIGEST_MISMATCH";
    // NV_E_UNKNOWN itself (-15) has no case and lands here too, as would a new code added without
    // one.
    default:
      return "NV_E_UNKNOWN";
  }
}

int NV_CALL nv_last_error_code(void) {
  return LastError().Code;
}

const char* NV_CALL nv_last_error_message(void) {
  return Message(LastError());
}

int NV_CALL nv_last_error_copy(char* buffer, size_t size, size_t* needed) {
  const char* Text = Message(LastError());
  // Fail has replaced zero bytes, so strlen sees the whole message; "abc" needs 4 bytes.
  const size_t Need = std::strlen(Text) + 1;
  if (needed != nullptr) *needed = Need;
  if (buffer == nullptr) return NV_OK;
  // The failure of this call must not replace the message it was asked for.
  if (size < Need) return NV_E_BUFFER_TOO_SMALL;
  std::memcpy(buffer, Text, Need);
  return NV_OK;
}

int NV_CALL nv_api_version(void) {
  return NV_API_VERSION;
}
int NV_CALL nv_host_version(void) {
  return norvane::HostVersion();
}
const char* NV_CALL nv_library_name(void) {
  return norvane::LibraryName();
}
const char* NV_CALL nv_package_version(void) {
  return norvane::PackageVersion();
}
const char* NV_CALL nv_cpu_path(int algorithm) {
  // The check relies on these two being the lowest and highest algorithm numbers, and must precede
  // the cast.
  if (algorithm < NV_CPU_VESK || algorithm > NV_CPU_BLOWFISH) return "";
  return norvane::CpuPath(static_cast<norvane::TCpuAlgorithm>(algorithm));
}

int NV_CALL nv_set_cpu_path(int algorithm, const char* path) {
  if (algorithm < NV_CPU_VESK || algorithm > NV_CPU_BLOWFISH) {
    return norvane::capi::Fail(NV_E_INVALID_ARGUMENT, "Unknown algorithm");
  }
  if (!norvane::SetCpuPath(static_cast<norvane::TCpuAlgorithm>(algorithm), path)) {
    return norvane::capi::Fail(
        NV_E_INVALID_ARGUMENT,
        std::string("No path \"") + path + "\" that this build has and this processor can run");
  }
  return NV_OK;
}

int NV_CALL nv_cpu_names_refused(char* buffer, size_t size, size_t* needed) {
  std::string Text;
  try {
    Text = norvane::CpuNamesRefused();
  } catch (const std::bad_alloc&) {
    return norvane::capi::Fail(NV_E_NO_MEMORY, "Out of memory");
  }
  const size_t Need = Text.size() + 1;
  if (needed != nullptr) *needed = Need;
  if (buffer == nullptr) return NV_OK;
  // Unlike nv_last_error_copy, this may record its failure, since the text asked for is not the
  // last error.
  if (size < Need) return norvane::capi::Fail(NV_E_BUFFER_TOO_SMALL, "The buffer is too small");
  std::memcpy(buffer, Text.c_str(), Need);
  return NV_OK;
}

}  // extern "C"
