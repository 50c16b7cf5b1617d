// Bech32 (BIP 173 without its length limit, as age uses it for keys): decoding of a string to
// its human-readable part and its data, and of an X25519 recipient ("age1...") to its key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::age {

// A decoded Bech32 string: the human-readable part in lower case and the data part as bytes
// (the 5-bit groups read as a bit string, without the checksum).
struct TBech32 {
  std::string Hrp;
  std::vector<uint8_t> Data;
};

// Decodes Text into Out. Returns nullptr on success, else why the text is no Bech32 string:
// a character outside 33 to 126 or outside the data alphabet, mixed case, no separator '1',
// an empty human-readable part, a data part shorter than the checksum, a checksum that does
// not match, or groups that do not make whole bytes (more than 4 bits left, or bits left that
// are not zero).
const char* Bech32Decode(std::string_view Text, TBech32& Out);

constexpr size_t kX25519KeySize = 32;
using TX25519Key = std::array<uint8_t, kX25519KeySize>;

// Decodes an X25519 recipient: Bech32 with the human-readable part "age" and a 32-byte key.
// Returns nullptr on success, else the reason; never quotes the text (a secret key passed by
// mistake must not reach a message).
const char* ParseRecipient(std::string_view Text, TX25519Key& Key);

}  // namespace norvane::age
