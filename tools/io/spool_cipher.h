// The cipher that keeps a spool file unreadable: a key stream in counter mode under a key
// drawn from the system's random source, held in this process's memory only and wiped at
// the end, so that what a spool puts on the disk means nothing once the process is gone.
// The stream is addressed by byte offset, so any range of the file is deciphered alone.
// Built on OpenSSL's libcrypto (AES-256-CTR) where the build has it, on the system's CNG
// (AES-256 in counter mode) on Windows, else on the package's own cipher in counter mode
// (docs/norvane.md, "Spool files").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace norvane::tool {

class SpoolCipher {
 public:
  // A new random key; raises ToolError (IoError) when the random source or the cipher
  // cannot be set up.
  SpoolCipher();
  ~SpoolCipher();  // wipes the key and the cipher's state
  SpoolCipher(const SpoolCipher&) = delete;
  SpoolCipher& operator=(const SpoolCipher&) = delete;

  // Adds the key stream for the bytes at Offset .. Offset + Count to Data, in place: the
  // same call enciphers and deciphers.
  void Apply(uint64_t Offset, uint8_t* Data, size_t Count);

  // The cipher's name for the manual's statement and the tests ("AES-256-CTR").
  static const char* Name();

 private:
  struct State;
  std::unique_ptr<State> FState;
};

}  // namespace norvane::tool
