// The age header: the recipient stanzas that wrap the file key, and the header text with its
// MAC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "age_crypto.h"
#include "bech32.h"

namespace norvane::age {

// One recipient stanza: its arguments (the type first) and its body, the wrapped file key.
struct TStanza {
  std::vector<std::string> Args;
  uint8_t Body[kFileKeySize + kTagSize];
};

// The X25519 stanza for Recipient: a fresh ephemeral secret, its share as the argument, the
// file key sealed under HKDF(X25519(ephemeral, recipient), share || recipient). Throws
// TAgeError (NV_AGE_E_RECIPIENT) for a low-order recipient point.
TStanza X25519Stanza(const TX25519Key& Recipient, const uint8_t FileKey[kFileKeySize]);

// The scrypt stanza: a fresh 16-byte salt, the work factor 2^Log2N, the file key sealed under
// scrypt("age-encryption.org/v1/scrypt" || salt, Passphrase).
TStanza ScryptStanza(const uint8_t* Passphrase, size_t Size, int Log2N,
                     const uint8_t FileKey[kFileKeySize]);

// The whole header: the version line, the stanzas (bodies in base64 lines of 64 columns,
// ending with a shorter one), "---" and the base64 of HMAC-SHA-256 over all before the
// space, under HKDF(file key, "", "header").
std::string HeaderText(const std::vector<TStanza>& Stanzas, const uint8_t FileKey[kFileKeySize]);

}  // namespace norvane::age
