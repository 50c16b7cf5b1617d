// The primitives over OpenSSL's EVP interface (libcrypto 3), and the random source.
#include "age_crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <cerrno>
#include <climits>
#include <memory>

#if defined(__linux__)
#include <sys/random.h>
#else
#include <unistd.h>
#endif

#include "age_error.h"
#include "norvane/age/norvane_age.h"

namespace norvane::age {
namespace {

// Supplies the random bytes, key derivation, key agreement, base64 and authenticated encryption
// that the header and payload code build on. Nearly all of it goes to libcrypto, with results
// checked and failures thrown as TAgeError through this helper. Contexts and keys made here are
// held by owners that free them on a throw as well. Only TChaChaPoly keeps state between calls: it
// is keyed once, and each Seal then supplies just a new nonce.
[[noreturn]] void CryptoFailure(const char* What) {
  Throw(NV_AGE_E_CRYPTO, std::string("libcrypto failed: ") + What);
}

struct TPkeyFree {
  void operator()(EVP_PKEY* Key) const { EVP_PKEY_free(Key); }
};
struct TPkeyContextFree {
  void operator()(EVP_PKEY_CTX* Context) const { EVP_PKEY_CTX_free(Context); }
};
struct TKdfContextFree {
  void operator()(EVP_KDF_CTX* Context) const { EVP_KDF_CTX_free(Context); }
};
using TPkey = std::unique_ptr<EVP_PKEY, TPkeyFree>;

// The returned owner frees the key through EVP_PKEY_free, so callers can throw at any later step
// without leaking it.
TPkey PrivateKey(const uint8_t Secret[kKeySize]) {
  TPkey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, Secret, kKeySize));
  if (!key) CryptoFailure("X25519 private key");
  return key;
}

}  // namespace

void SystemRandom(void* Data, size_t Count) {
  auto* out = static_cast<uint8_t*>(Data);
  while (Count > 0) {
#if defined(__linux__)
    // getrandom may be interrupted by a signal or return fewer bytes than asked for, so the loop
    // advances by what really arrived and retries on EINTR. Stopping after one call could leave
    // the end of a key unfilled.
    ssize_t got = getrandom(out, Count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      Throw(NV_AGE_E_CRYPTO, "the system's random source failed");
    }
    auto taken = static_cast<size_t>(got);
#else
    // getentropy refuses requests above 256 bytes, so a request for 600 is served as 256, 256 and
    // 88.
    size_t taken = Count < 256 ? Count : 256;
    if (getentropy(out, taken) != 0) Throw(NV_AGE_E_CRYPTO, "the system's random source failed");
#endif
    out += taken;
    Count -= taken;
  }
}

void Wipe(void* Data, size_t Count) {
  OPENSSL_cleanse(Data, Count);
}

void HkdfSha256(const uint8_t* Ikm, size_t IkmSize, const uint8_t* Salt, size_t SaltSize,
                std::string_view Info, uint8_t Out[kKeySize]) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (kdf == nullptr) CryptoFailure("HKDF");
  std::unique_ptr<EVP_KDF_CTX, TKdfContextFree> context(EVP_KDF_CTX_new(kdf));
  // The context holds its own reference to the algorithm, so ours can be dropped at once, before
  // the check that may throw.
  EVP_KDF_free(kdf);
  if (!context) CryptoFailure("HKDF");
  char digest[] = "SHA256";
  // Five slots are exactly enough for digest, key, salt, info and the end marker. Without a salt,
  // four are used. Another parameter needs a larger array.
  OSSL_PARAM params[5];
  size_t n = 0;
  // A size of 0 tells OpenSSL to take the length from the terminating zero. The parameters only
  // point at the buffers, which therefore have to live until the derive call.
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] =
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t*>(Ikm), IkmSize);
  // No salt is HKDF's empty salt (a string of zero bytes as the extract key).
  if (SaltSize > 0) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(Salt),
                                                    SaltSize);
  }
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO,
                                                  const_cast<char*>(Info.data()), Info.size());
  params[n] = OSSL_PARAM_construct_end();
  if (EVP_KDF_derive(context.get(), Out, kKeySize, params) != 1) CryptoFailure("HKDF");
}

void HmacSha256(const uint8_t Key[kKeySize], const void* Data, size_t Size, uint8_t Out[kKeySize]) {
  size_t length = 0;
  // The one-shot call returns null on failure. The length is checked too, so a tag of another size
  // is never taken for a full 32-byte one.
  if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, Key, kKeySize,
                static_cast<const unsigned char*>(Data), Size, Out, kKeySize, &length) == nullptr ||
      length != kKeySize) {
    CryptoFailure("HMAC-SHA-256");
  }
}

void X25519Share(const uint8_t Secret[kKeySize], uint8_t Share[kKeySize]) {
  TPkey key = PrivateKey(Secret);
  // On entry this is the room in Share, and on return the number of bytes written, hence the
  // second check.
  size_t length = kKeySize;
  if (EVP_PKEY_get_raw_public_key(key.get(), Share, &length) != 1 || length != kKeySize) {
    CryptoFailure("X25519 public key");
  }
}

// A failed derivation or an all-zero result gives false, which the caller can blame on the peer's
// key. Failures in setting up the keys or the context throw instead. Shared should be used only
// when the result is true.
bool X25519Shared(const uint8_t Secret[kKeySize], const uint8_t Peer[kKeySize],
                  uint8_t Shared[kKeySize]) {
  TPkey key = PrivateKey(Secret);
  TPkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, Peer, kKeySize));
  if (!peer) CryptoFailure("X25519 public key");
  std::unique_ptr<EVP_PKEY_CTX, TPkeyContextFree> context(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
      EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1) {
    CryptoFailure("X25519");
  }
  size_t length = kKeySize;
  // libcrypto refuses a result of all zero bytes (RFC 7748's check), as age requires.
  if (EVP_PKEY_derive(context.get(), Shared, &length) != 1) return false;
  if (length != kKeySize) CryptoFailure("X25519");
  // Or-ing all the bytes together leaves zero only if each of them is zero, and the loop runs its
  // full length whatever the secret holds.
  uint8_t any = 0;
  for (size_t i = 0; i < kKeySize; ++i) any |= Shared[i];
  return any != 0;
}

void Scrypt(const uint8_t* Passphrase, size_t Size, const uint8_t* Salt, size_t SaltSize, int Log2N,
            uint8_t Out[kKeySize]) {
  const uint64_t n = uint64_t{1} << Log2N, r = 8, p = 1;
  // What scrypt needs (128 r (N + p + 2) bytes), and some room.
  const uint64_t memory = 128 * r * (n + p + 2) + (uint64_t{1} << 20);
  if (EVP_PBE_scrypt(reinterpret_cast<const char*>(Passphrase), Size, Salt, SaltSize, n, r, p,
                     memory, Out, kKeySize) != 1) {
    Throw(NV_AGE_E_CRYPTO, "libcrypto failed: scrypt (2^" + std::to_string(Log2N) + " needs " +
                               std::to_string(memory >> 20) + " MiB of memory)");
  }
}

std::string Base64Raw(const uint8_t* Data, size_t Size) {
  std::string out;
  char line[68];
  // 48 is a multiple of 3, so only the last piece can end in padding and the pieces join into one
  // valid base64 string. 32 bytes give 44 characters with one '=', so 43 remain after the strip.
  for (size_t at = 0; at < Size; at += 48) {
    size_t part = Size - at < 48 ? Size - at : 48;
    out.append(line, Base64Padded(Data + at, part, line));
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

size_t Base64Padded(const uint8_t* Data, size_t Size, char* Out) {
  // EVP_EncodeBlock writes a terminating zero after the characters: a buffer of its own.
  unsigned char text[68];
  // At the limit of 48 bytes this writes 64 characters and the zero, which fit in the 68 bytes.
  // Only the characters are copied on, so Out needs no room for the zero.
  int length = EVP_EncodeBlock(text, Data, static_cast<int>(Size));
  for (int i = 0; i < length; ++i) Out[i] = static_cast<char>(text[i]);
  return static_cast<size_t>(length);
}

// The steps go in this order because the cipher has to be chosen before its nonce length can be
// set, and the key comes last. A constructor that throws gets no destructor call, so the context
// is freed by hand before the failure is raised.
TChaChaPoly::TChaChaPoly(const uint8_t Key[kKeySize]) : FContext(EVP_CIPHER_CTX_new()) {
  if (FContext == nullptr ||
      EVP_EncryptInit_ex(FContext, EVP_chacha20_poly1305(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(FContext, EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr) != 1 ||
      EVP_EncryptInit_ex(FContext, nullptr, nullptr, Key, nullptr) != 1) {
    EVP_CIPHER_CTX_free(FContext);
    CryptoFailure("ChaCha20-Poly1305");
  }
}

// Freeing the context cleanses its key state.
TChaChaPoly::~TChaChaPoly() {
  EVP_CIPHER_CTX_free(FContext);
}

// Setting only the nonce keeps the key from the constructor and starts a new message. The caller
// must never repeat a nonce under one key. An empty input skips the update and yields just the
// 16-byte tag. The size is limited to INT_MAX because the EVP calls count in int.
void TChaChaPoly::Seal(const uint8_t Nonce[12], const uint8_t* In, size_t Size, uint8_t* Out) {
  int written = 0, last = 0;
  if (Size > static_cast<size_t>(INT_MAX) ||
      EVP_EncryptInit_ex(FContext, nullptr, nullptr, nullptr, Nonce) != 1 ||
      (Size > 0 && EVP_EncryptUpdate(FContext, Out, &written, In, static_cast<int>(Size)) != 1) ||
      EVP_EncryptFinal_ex(FContext, Out + written, &last) != 1 ||
      static_cast<size_t>(written + last) != Size ||
      EVP_CIPHER_CTX_ctrl(FContext, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize),
                          Out + Size) != 1) {
    CryptoFailure("ChaCha20-Poly1305");
  }
}

}  // namespace norvane::age
