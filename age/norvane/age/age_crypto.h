// The primitives of the age format, all from OpenSSL's libcrypto (EVP), and the system's
// random source. Each throws TAgeError (NV_AGE_E_CRYPTO) when libcrypto fails; keys and
// secrets are the caller's buffers, which the caller wipes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace norvane::age {

constexpr size_t kFileKeySize = 16;
constexpr size_t kKeySize = 32;  // every derived key, the X25519 keys and shares
constexpr size_t kTagSize = 16;

// Count bytes from the operating system's random source (getrandom, else getentropy).
void SystemRandom(void* Data, size_t Count);

// Wipes Count bytes in a way the compiler keeps (OPENSSL_cleanse).
void Wipe(void* Data, size_t Count);

// HKDF-SHA-256 (extract with Salt, which may be empty, then expand with Info) to 32 bytes.
void HkdfSha256(const uint8_t* Ikm, size_t IkmSize, const uint8_t* Salt, size_t SaltSize,
                std::string_view Info, uint8_t Out[kKeySize]);

// HMAC-SHA-256 of Data under a 32-byte key.
void HmacSha256(const uint8_t Key[kKeySize], const void* Data, size_t Size, uint8_t Out[kKeySize]);

// X25519(Secret, basepoint): the public share of a secret.
void X25519Share(const uint8_t Secret[kKeySize], uint8_t Share[kKeySize]);
// X25519(Secret, Peer). Returns false when the result would be all zero (a low-order peer
// point, refused by libcrypto), which age forbids.
bool X25519Shared(const uint8_t Secret[kKeySize], const uint8_t Peer[kKeySize],
                  uint8_t Shared[kKeySize]);

// scrypt (N = 2^Log2N, r = 8, p = 1) of Passphrase with Salt, to 32 bytes.
void Scrypt(const uint8_t* Passphrase, size_t Size, const uint8_t* Salt, size_t SaltSize, int Log2N,
            uint8_t Out[kKeySize]);

// Base64 of RFC 4648 without padding (the header's), and with padding (the armor's).
std::string Base64Raw(const uint8_t* Data, size_t Size);
// Writes the padded base64 of Size <= 48 bytes to Out (at least 4 * ceil(Size / 3) bytes);
// returns the number of characters.
size_t Base64Padded(const uint8_t* Data, size_t Size, char* Out);

// ChaCha20-Poly1305 (RFC 7539) under one key, for many messages with different nonces, no
// associated data. The context is made once; sealing allocates nothing.
class TChaChaPoly {
 public:
  explicit TChaChaPoly(const uint8_t Key[kKeySize]);
  ~TChaChaPoly();
  TChaChaPoly(const TChaChaPoly&) = delete;
  TChaChaPoly& operator=(const TChaChaPoly&) = delete;

  // Out (Size + kTagSize bytes) = the encipherment of In under the 12-byte Nonce, then the tag.
  // In and Out may be the same buffer.
  void Seal(const uint8_t Nonce[12], const uint8_t* In, size_t Size, uint8_t* Out);

 private:
  EVP_CIPHER_CTX* FContext;
};

}  // namespace norvane::age
