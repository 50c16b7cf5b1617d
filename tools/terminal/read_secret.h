// Reading a small file that holds a secret (a key file, a passphrase file), in a way that
// leaves no copy of it behind.
#pragma once

#include <cstddef>
#include <string>

namespace norvane::tool {

// Reads the open file Fd to its end into Text, which is reserved first so that no
// reallocation leaves a copy of a secret behind; the read buffer is wiped. Name is the file
// in messages; more than MaxSize bytes stop the tool with "NAME: WHAT larger than N KiB".
void ReadSecretFd(int Fd, const std::string& Name, size_t MaxSize, const char* What,
                  std::string& Text);

}  // namespace norvane::tool
