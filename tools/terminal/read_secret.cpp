/*
 * Reads a descriptor to its end in pieces of up to 4 KiB, appending to the caller's string, and
 * wipes the stack buffer before returning or failing.
 */
#include "terminal/read_secret.h"

#include "base/exit_status.h"
#include "base/secret.h"
#include "platform/platform.h"

namespace norvane::tool {

void ReadSecretFd(int Fd, const std::string& Name, size_t MaxSize, const char* What,
                  std::string& Text) {
  Text.reserve(Text.size() + MaxSize + 1);
  char chunk[4096];
  int error = 0;
  for (;;) {
    int64_t n = platform::ReadSome(Fd, chunk, sizeof chunk, error);
    if (n < 0) {
      WipeBytes(chunk, sizeof chunk);
      Fail(ExitStatus::IoError, Name + ": " + platform::ErrorText(error));
    }
    if (n == 0) break;
    // Tested before appending, so Text stays within its reserve; bytes it held on entry count
    // towards MaxSize.
    if (Text.size() + static_cast<size_t>(n) > MaxSize) {
      WipeBytes(chunk, sizeof chunk);
      Fail(ExitStatus::Usage,
           Name + ": " + What + " larger than " + std::to_string(MaxSize / 1024) + " KiB");
    }
    Text.append(chunk, static_cast<size_t>(n));
  }
  WipeBytes(chunk, sizeof chunk);
}

}  // namespace norvane::tool
