// The file errors' messages (file_errors.h).
#include "norvane/host/file_errors.h"

#include <system_error>

#include "norvane/host/exception.h"
#include "norvane/host/format.h"

namespace norvane::detail {

// Uses generic_category because its numbers are errno values on every platform; system_category
// would read them as Windows error codes on Windows.
std::string SystemReason(int Error) {
  return std::generic_category().message(Error);
}

void RaiseCannotOpen(const std::string& Name, int Error) {
  // The temporary reason lives until the full expression ends, so Format's view of it stays valid.
  throw EFOpenError(Format("Cannot open file \"%s\". %s", {Name, SystemReason(Error)}));
}

void RaiseCannotCreate(const std::string& Name, int Error) {
  throw EFCreateError(Format("Cannot create file \"%s\". %s", {Name, SystemReason(Error)}));
}

}  // namespace norvane::detail
