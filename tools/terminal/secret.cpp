#include "terminal/secret.h"

#include "commands/exit_status.h"
#include "platform/platform.h"

namespace norvane::tool {

// Byte by byte through a volatile pointer: the compiler must perform every store, and the
// tool depends on no internal unit of the library for it. Secrets are short, so the loop
// costs nothing that matters.
void WipeBytes(void* Data, size_t Count) {
  volatile unsigned char* Byte = static_cast<volatile unsigned char*>(Data);
  for (size_t I = 0; I < Count; ++I) Byte[I] = 0;
}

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
    if (Text.size() + static_cast<size_t>(n) > MaxSize) {
      WipeBytes(chunk, sizeof chunk);
      Fail(ExitStatus::Usage,
           Name + ": " + What + " larger than " + std::to_string(MaxSize / 1024) + " KiB");
    }
    Text.append(chunk, static_cast<size_t>(n));
  }
  WipeBytes(chunk, sizeof chunk);
}

Secret& Secret::operator=(Secret&& Other) noexcept {
  if (this != &Other) {
    Wipe();
    FValue = std::move(Other.FValue);
    Other.Wipe();
  }
  return *this;
}

void Secret::Wipe() {
  // The whole capacity, so that a value shortened in place leaves nothing behind.
  WipeBytes(FValue.data(), FValue.capacity());
  FValue.clear();
}

}  // namespace norvane::tool
