// The spool cipher on OpenSSL's libcrypto: AES-256 in counter mode through EVP.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

#include "base/exit_status.h"
#include "base/secret.h"
#include "io/spool_cipher.h"
#include "platform/os_random.h"

namespace norvane::tool {
namespace {

constexpr size_t kBlock = 16;

[[noreturn]] void FailCipher() {
  Fail(ExitStatus::IoError, "cannot set up the spool file's cipher (libcrypto's AES-256-CTR)");
}

}  // namespace

struct SpoolCipher::State {
  EVP_CIPHER_CTX* Context = nullptr;
  uint8_t Nonce[8] = {};  // the counter block's first half; the second counts blocks
  uint8_t Waste[kBlock] = {};
  ~State() {
    EVP_CIPHER_CTX_free(Context);  // clears the key schedule
    WipeBytes(Nonce, sizeof Nonce);
    WipeBytes(Waste, sizeof Waste);
  }
};

SpoolCipher::SpoolCipher() : FState(std::make_unique<State>()) {
  uint8_t key[32];
  OsRandomBytes(key, sizeof key);
  OsRandomBytes(FState->Nonce, sizeof FState->Nonce);
  FState->Context = EVP_CIPHER_CTX_new();
  bool ok = FState->Context != nullptr &&
            EVP_EncryptInit_ex(FState->Context, EVP_aes_256_ctr(), nullptr, key, nullptr) == 1;
  WipeBytes(key, sizeof key);
  if (!ok) FailCipher();
}

SpoolCipher::~SpoolCipher() = default;

void SpoolCipher::Apply(uint64_t Offset, uint8_t* Data, size_t Count) {
  if (Count == 0) return;
  // The counter block of the block that holds Offset: the nonce, then the block's number
  // big-endian (the order in which counter mode increments it).
  uint8_t counter[kBlock];
  std::memcpy(counter, FState->Nonce, sizeof FState->Nonce);
  const uint64_t block = Offset / kBlock;
  for (int i = 0; i < 8; ++i) counter[8 + i] = static_cast<uint8_t>(block >> (56 - 8 * i));
  int n = 0;
  if (EVP_EncryptInit_ex(FState->Context, nullptr, nullptr, nullptr, counter) != 1) FailCipher();
  const size_t skip = static_cast<size_t>(Offset % kBlock);
  if (skip > 0 && EVP_EncryptUpdate(FState->Context, FState->Waste, &n, FState->Waste,
                                    static_cast<int>(skip)) != 1) {
    FailCipher();
  }
  while (Count > 0) {
    const size_t part = Count > (1u << 30) ? (1u << 30) : Count;
    if (EVP_EncryptUpdate(FState->Context, Data, &n, Data, static_cast<int>(part)) != 1) {
      FailCipher();
    }
    Data += part;
    Count -= part;
  }
}

const char* SpoolCipher::Name() {
  return "AES-256-CTR";
}

}  // namespace norvane::tool
