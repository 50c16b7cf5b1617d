// The file errors' messages, once for the file stream and the C interface's file targets:
// "Cannot open file "NAME". REASON" and "Cannot create file "NAME". REASON", the reason the
// system's text for an errno value. Internal to the library.
#pragma once

#include <string>

namespace norvane::detail {

std::string SystemReason(int Error);
[[noreturn]] void RaiseCannotOpen(const std::string& Name, int Error);    // EFOpenError
[[noreturn]] void RaiseCannotCreate(const std::string& Name, int Error);  // EFCreateError

}  // namespace norvane::detail
