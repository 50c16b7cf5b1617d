// Secret: a key or passphrase held in memory and overwritten when it is no longer needed.
#pragma once

#include <cstddef>
#include <string>

namespace norvane::tool {

// Overwrites Count bytes at Data with zeros in a way the compiler cannot drop, although the
// memory is not read again.
void WipeBytes(void* Data, size_t Count);

// Reads the open file Fd to its end into Text, which is reserved first so that no
// reallocation leaves a copy of a secret behind; the read buffer is wiped. Name is the file
// in messages; more than MaxSize bytes stop the tool with "NAME: WHAT larger than N KiB".
void ReadSecretFd(int Fd, const std::string& Name, size_t MaxSize, const char* What,
                  std::string& Text);

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string Value) : FValue(std::move(Value)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& Other) noexcept : FValue(std::move(Other.FValue)) { Other.Wipe(); }
  Secret& operator=(Secret&& Other) noexcept;
  ~Secret() { Wipe(); }

  const std::string& Value() const { return FValue; }
  std::string& Mutable() { return FValue; }
  void Wipe();

 private:
  std::string FValue;
};

}  // namespace norvane::tool
