// The spool cipher of builds without libcrypto on POSIX systems (the cross builds for
// test machines): the package's own cipher in counter mode, under a random key of 48
// characters, through the buffer operation in ECB.
#include <cstring>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "base/secret.h"
#include "io/spool_cipher.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "platform/os_random.h"

namespace norvane::tool {
namespace {

constexpr size_t kBlock = 8;
constexpr size_t kStreamBlocks = 8192;

}  // namespace

struct SpoolCipher::State {
  TZavidizCipher Cipher;
  Secret Key;
  uint8_t Nonce[4] = {};
  std::vector<uint8_t> Stream = std::vector<uint8_t>(kBlock * kStreamBlocks);
  ~State() {
    WipeBytes(Nonce, sizeof Nonce);
    WipeBytes(Stream.data(), Stream.size());
  }
};

SpoolCipher::SpoolCipher() : FState(std::make_unique<State>()) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint8_t random[48];
  OsRandomBytes(random, sizeof random);
  std::string& key = FState->Key.Mutable();
  key.reserve(sizeof random);
  for (uint8_t r : random) key += kLetters[r & 63];
  WipeBytes(random, sizeof random);
  OsRandomBytes(FState->Nonce, sizeof FState->Nonce);
  FState->Cipher.CipherMode = cmECB;
}

SpoolCipher::~SpoolCipher() = default;

void SpoolCipher::Apply(uint64_t Offset, uint8_t* Data, size_t Count) {
  State& s = *FState;
  uint64_t block = Offset / kBlock;
  size_t skip = static_cast<size_t>(Offset % kBlock);
  while (Count > 0) {
    const size_t blocks = (skip + Count + kBlock - 1) / kBlock;
    const size_t run = blocks < kStreamBlocks ? blocks : kStreamBlocks;
    for (size_t i = 0; i < run; ++i) {
      uint8_t* c = s.Stream.data() + kBlock * i;
      std::memcpy(c, s.Nonce, sizeof s.Nonce);
      const uint64_t n = block + i;  // a spool holds far fewer than 2^32 blocks of 8 bytes
      for (int b = 0; b < 4; ++b) c[4 + b] = static_cast<uint8_t>(n >> (24 - 8 * b));
    }
    if (s.Cipher.CipherBuffer(s.Stream.data(), static_cast<int32_t>(kBlock * run), s.Key.Value()) !=
        crOK) {
      Fail(ExitStatus::IoError, "cannot encipher the spool file");
    }
    size_t take = kBlock * run - skip;
    if (take > Count) take = Count;
    for (size_t i = 0; i < take; ++i) Data[i] ^= s.Stream[skip + i];
    Data += take;
    Count -= take;
    block += run;
    skip = 0;
  }
}

const char* SpoolCipher::Name() {
  return "the package's own cipher in counter mode";
}

}  // namespace norvane::tool
