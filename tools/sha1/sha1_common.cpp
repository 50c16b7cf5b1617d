/*
 * Hashes a file or standard input in pieces of up to 256 KiB and returns the digest as hex, and
 * converts file names between their raw form and the escaped form of digest lines. Hashing and
 * unescaping report failure as an empty optional, so the caller decides how to go on.
 */
#include "sha1/sha1_common.h"

#include <cstdint>
#include <iostream>
#include <vector>

#include "base/hex.h"
#include "norvane/components/dcp_sha1.h"
#include "platform/platform.h"

namespace norvane::tool {

std::optional<std::string> Sha1OfFile(const std::string& Path, std::string& Error) {
  bool isStdin = Path == "-";
  int error = 0;
  // Descriptor 0 was not opened here, so both closes below leave it alone.
  int fd = isStdin ? 0 : platform::OpenRead(Path, error);
  if (fd < 0) {
    Error = platform::ErrorText(error);
    return std::nullopt;
  }
  TDCP_sha1 hash;
  hash.Init();
  // One buffer per thread: files are hashed in parallel.
  thread_local std::vector<char> buffer(256 * 1024);
  for (;;) {
    int64_t n = platform::ReadSome(fd, buffer.data(), buffer.size(), error);
    if (n < 0) {
      // The message is built before the close, which is handed the same error variable.
      Error = platform::ErrorText(error);
      if (!isStdin) platform::CloseFd(fd, error);
      return std::nullopt;
    }
    if (n == 0) break;
    hash.Update(buffer.data(), static_cast<int32_t>(n));
  }
  if (!isStdin) platform::CloseFd(fd, error);
  unsigned char digest[20];
  hash.Final(digest);
  return ToHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

bool NeedsEscape(const std::string& Name) {
  return Name.find_first_of("\\\n\r") != std::string::npos;
}

std::string EscapeName(const std::string& Name) {
  std::string text;
  for (char c : Name) {
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      text += c;
    }
  }
  return text;
}

std::optional<std::string> UnescapeName(const std::string& Name) {
  std::string text;
  for (size_t i = 0; i < Name.size(); ++i) {
    if (Name[i] != '\\') {
      text += Name[i];
      continue;
    }
    // Steps onto the character behind the backslash; a name that ends in a lone backslash has
    // none.
    if (++i == Name.size()) return std::nullopt;
    switch (Name[i]) {
      case '\\':
        text += '\\';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return text;
}

std::string QuoteName(const std::string& Name) {
  return platform::QuoteName(Name);
}

void Warn(const std::string& Message) {
  // Sends out buffered output first, so that the message appears after the lines printed before
  // it.
  std::cout.flush();
  std::cerr << "norvane: " << Message << '\n';
}

}  // namespace norvane::tool
