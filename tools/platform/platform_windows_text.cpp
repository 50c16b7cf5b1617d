/*
 * Converts strings between UTF-8 and UTF-16 and maps Windows error codes to errno values, keeping
 * no state between calls. Both conversions call the system twice, first to measure, then to fill a
 * string of that size. ToWide reports bad input through its result, while ToUtf8 has only the
 * string to return.
 */
#include <windows.h>

#include <cerrno>

#include "platform/platform_windows_text.h"

namespace norvane::tool::platform::detail {

bool ToWide(const std::string& Text, std::wstring& Wide) {
  Wide.clear();
  if (Text.empty()) return true;
  // The system call takes an int length, which a longer text would overflow.
  if (Text.size() > 0x7fffffff) return false;
  int length = static_cast<int>(Text.size());
  // The explicit length keeps a terminator out of the count: the two bytes C3 A9 give n = 1.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), length, nullptr, 0);
  if (n <= 0) return false;
  Wide.resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Text.data(), length, Wide.data(), n) ==
         n;
}

std::string ToUtf8(const std::wstring& Wide) {
  // An empty result also stands for input that is too long or fails to convert.
  if (Wide.empty() || Wide.size() > 0x7fffffff) return std::string();
  int length = static_cast<int>(Wide.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, Wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, Wide.data(), length, text.data(), n, nullptr, nullptr);
  return text;
}

int ErrnoOf(unsigned long Code) {
  switch (Code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_CANT_RESOLVE_FILENAME:
      return ELOOP;
    // Unlisted codes end here, even 0 for success, so call this only after a failure.
    default:
      return EIO;
  }
}

}  // namespace norvane::tool::platform::detail
