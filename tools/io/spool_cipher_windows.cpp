// The spool cipher on Windows' CNG: AES-256 in counter mode, the key stream made by
// enciphering counter blocks with BCryptEncrypt (ECB), a few KiB at a time.
#include <windows.h>
// After windows.h:
#include <bcrypt.h>

#include <cstring>

#include "base/exit_status.h"
#include "base/secret.h"
#include "io/spool_cipher.h"
#include "platform/os_random.h"

namespace norvane::tool {
namespace {

constexpr size_t kBlock = 16;
// 256 blocks of 16 bytes make 4096 bytes of key stream per BCryptEncrypt call.
constexpr size_t kStreamBlocks = 256;

[[noreturn]] void FailCipher() {
  Fail(ExitStatus::IoError, "cannot set up the spool file's cipher (CNG's AES)");
}

}  // namespace

struct SpoolCipher::State {
  BCRYPT_ALG_HANDLE Algorithm = nullptr;
  BCRYPT_KEY_HANDLE Key = nullptr;
  uint8_t Nonce[8] = {};
  uint8_t Counters[kBlock * kStreamBlocks] = {};
  uint8_t Stream[kBlock * kStreamBlocks] = {};
  // The key goes before the provider it was made from. The null checks cover a constructor that
  // failed halfway, since FState is destroyed then too.
  ~State() {
    if (Key != nullptr) BCryptDestroyKey(Key);  // frees and clears the key object
    if (Algorithm != nullptr) BCryptCloseAlgorithmProvider(Algorithm, 0);
    WipeBytes(Nonce, sizeof Nonce);
    WipeBytes(Stream, sizeof Stream);
  }
};

SpoolCipher::SpoolCipher() : FState(std::make_unique<State>()) {
  uint8_t key[32];
  OsRandomBytes(key, sizeof key);
  OsRandomBytes(FState->Nonce, sizeof FState->Nonce);
  wchar_t ecb[] = BCRYPT_CHAIN_MODE_ECB;
  // The chain stops at the first call that fails. ECB enciphers each counter block independently,
  // which is what turns the counters into a counter-mode stream.
  bool ok =
      BCryptOpenAlgorithmProvider(&FState->Algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0) == 0 &&
      BCryptSetProperty(FState->Algorithm, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(ecb),
                        sizeof ecb, 0) == 0 &&
      BCryptGenerateSymmetricKey(FState->Algorithm, &FState->Key, nullptr, 0, key, sizeof key, 0) ==
          0;
  // Wiped before the test of ok, so that the failure path leaves no key on the stack either.
  WipeBytes(key, sizeof key);
  if (!ok) FailCipher();
}

SpoolCipher::~SpoolCipher() = default;

// XORs Data with the enciphered counters. For Offset 20 and Count 30, block is 1, skip is 4 and
// run is 3: 48 stream bytes are made, and bytes 4 to 33 of them are used.
void SpoolCipher::Apply(uint64_t Offset, uint8_t* Data, size_t Count) {
  State& s = *FState;
  uint64_t block = Offset / kBlock;
  size_t skip = static_cast<size_t>(Offset % kBlock);
  while (Count > 0) {
    const size_t blocks = (skip + Count + kBlock - 1) / kBlock;
    const size_t run = blocks < kStreamBlocks ? blocks : kStreamBlocks;
    for (size_t i = 0; i < run; ++i) {
      uint8_t* c = s.Counters + kBlock * i;
      std::memcpy(c, s.Nonce, sizeof s.Nonce);
      const uint64_t n = block + i;
      // Big-endian after the 8 nonce bytes: block 258 ends in the bytes 1, 2.
      for (int b = 0; b < 8; ++b) c[8 + b] = static_cast<uint8_t>(n >> (56 - 8 * b));
    }
    ULONG done = 0;
    if (BCryptEncrypt(s.Key, s.Counters, static_cast<ULONG>(kBlock * run), nullptr, nullptr, 0,
                      s.Stream, static_cast<ULONG>(kBlock * run), &done, 0) != 0) {
      FailCipher();
    }
    size_t take = kBlock * run - skip;
    // The last run usually makes more stream than is needed, and the excess is dropped.
    if (take > Count) take = Count;
    for (size_t i = 0; i < take; ++i) Data[i] ^= s.Stream[skip + i];
    Data += take;
    Count -= take;
    block += run;
    // If bytes remain, this run ended on a block boundary, so only the first run can start inside
    // a block.
    skip = 0;
  }
}

const char* SpoolCipher::Name() {
  return "AES-256-CTR";
}

}  // namespace norvane::tool
