// Stanzas and the header MAC.
#include "age_header.h"

#include <string_view>

#include "age_error.h"
#include "norvane/age/norvane_age.h"

namespace norvane::age {
namespace {

// The file key sealed under a wrap key with the all-zero nonce (each wrap key is used once).
void SealFileKey(const uint8_t WrapKey[kKeySize], const uint8_t FileKey[kFileKeySize],
                 uint8_t Body[kFileKeySize + kTagSize]) {
  const uint8_t zero[12] = {};
  // The cipher is a temporary, so its context and the key state in it are gone as soon as this
  // statement ends.
  TChaChaPoly(WrapKey).Seal(zero, FileKey, kFileKeySize, Body);
}

// Secret bytes on the stack, wiped when they go.
template <size_t N>
struct TSecretBytes {
  uint8_t Data[N];
  // Leaves the bytes uninitialised: they have to be filled before they are read.
  TSecretBytes() = default;
  TSecretBytes(const TSecretBytes&) = delete;
  TSecretBytes& operator=(const TSecretBytes&) = delete;
  // Runs on a throw as well, so a failure halfway through a stanza still clears the secrets.
  ~TSecretBytes() { Wipe(Data, N); }
};

}  // namespace

TStanza X25519Stanza(const TX25519Key& Recipient, const uint8_t FileKey[kFileKeySize]) {
  TSecretBytes<kKeySize> ephemeral, shared, wrap;
  // Holds the ephemeral share and then the recipient's key, 64 bytes in this order, which a reader
  // has to rebuild to derive the same wrap key. Both halves are public, so the buffer is not
  // wiped.
  uint8_t salt[2 * kKeySize];
  SystemRandom(ephemeral.Data, kKeySize);
  X25519Share(ephemeral.Data, salt);
  for (size_t i = 0; i < kKeySize; ++i) salt[kKeySize + i] = Recipient[i];
  if (!X25519Shared(ephemeral.Data, Recipient.data(), shared.Data)) {
    Throw(NV_AGE_E_RECIPIENT,
          "an X25519 recipient is not a usable key (a low-order point, no shared secret)");
  }
  HkdfSha256(shared.Data, kKeySize, salt, sizeof salt, "age-encryption.org/v1/X25519", wrap.Data);
  TStanza stanza;
  // Only the first 32 bytes, the share, are written out, as 43 characters. A reader already knows
  // its own public key.
  stanza.Args = {"X25519", Base64Raw(salt, kKeySize)};
  SealFileKey(wrap.Data, FileKey, stanza.Body);
  return stanza;
}

TStanza ScryptStanza(const uint8_t* Passphrase, size_t Size, int Log2N,
                     const uint8_t FileKey[kFileKeySize]) {
  constexpr std::string_view kLabel = "age-encryption.org/v1/scrypt";
  // The label takes 28 bytes and the random part 16, so scrypt gets a 44-byte salt. The stanza
  // carries just the random part, as 22 characters, since the label is fixed.
  uint8_t salt[kLabel.size() + 16];
  for (size_t i = 0; i < kLabel.size(); ++i) salt[i] = static_cast<uint8_t>(kLabel[i]);
  SystemRandom(salt + kLabel.size(), 16);
  TSecretBytes<kKeySize> wrap;
  Scrypt(Passphrase, Size, salt, sizeof salt, Log2N, wrap.Data);
  TStanza stanza;
  stanza.Args = {"scrypt", Base64Raw(salt + kLabel.size(), 16), std::to_string(Log2N)};
  SealFileKey(wrap.Data, FileKey, stanza.Body);
  return stanza;
}

std::string HeaderText(const std::vector<TStanza>& Stanzas, const uint8_t FileKey[kFileKeySize]) {
  std::string header = "age-encryption.org/v1\n";
  for (const TStanza& stanza : Stanzas) {
    header += "->";
    for (const std::string& arg : stanza.Args) {
      header += ' ';
      header += arg;
    }
    header += '\n';
    std::string body = Base64Raw(stanza.Body, sizeof stanza.Body);
    // Lines of 64 columns; the last line is shorter, empty when the body fills the one before.
    size_t at = 0;
    // A wrapped file key is 32 bytes, or 43 characters, so it goes out as one short line. A body
    // of exactly 64 characters would give a full line and then an empty one.
    for (; body.size() - at >= 64; at += 64) {
      header.append(body, at, 64);
      header += '\n';
    }
    header.append(body, at);
    header += '\n';
  }
  // The dashes are added before the MAC is computed and the space after it, because the MAC covers
  // the text up to and including "---".
  header += "---";
  TSecretBytes<kKeySize> macKey;
  HkdfSha256(FileKey, kFileKeySize, nullptr, 0, "header", macKey.Data);
  uint8_t mac[kKeySize];
  HmacSha256(macKey.Data, header.data(), header.size(), mac);
  header += ' ';
  header += Base64Raw(mac, sizeof mac);
  header += '\n';
  return header;
}

}  // namespace norvane::age
