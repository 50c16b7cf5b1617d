// The byte form that encrypt writes and decrypt reads: the 12-byte header of the printable
// format (version 1, the text's length, the mode, three zero bytes; little-endian), the
// enciphered data filled with zero bytes to whole 8-byte blocks, and in the chained modes
// the initialisation vector in clear behind it.
#pragma once

#include <cstdint>
#include <string>

#include "norvane/frontend/cipher_mode.h"

namespace norvane::tool {

constexpr int64_t kHeaderSize = 12;

struct ByteFormHeader {
  int32_t Version = 0;
  int32_t Length = 0;        // of the plain text, in bytes
  uint8_t Mode = 0;          // a TCipherMode ordinal
  bool ReservedZero = true;  // bytes 9 to 11
};

// The longest text of each form: the byte form's length field is a signed 32-bit number,
// and the printable line's size field must hold the whole byte form.
constexpr int64_t kMaxByteFormText = 2147483647;
constexpr int64_t kMaxArmorText = 0x7FFFFF00;

// What is wrong with a header ("unknown format version", "unknown mode 7", ...), or
// nothing.
std::string HeaderProblem(const ByteFormHeader& Header);

void StoreHeader(uint8_t* Bytes, int32_t Length, TCipherMode Mode);
ByteFormHeader LoadHeader(const uint8_t* Bytes);

// True for the byte form's first four bytes (version 1, little-endian).
bool LooksLikeByteForm(const std::string& FirstBytes);

bool IsChained(uint8_t Mode);
// The enciphered data's size for a text of Length bytes (whole blocks).
int64_t PaddedSize(int64_t Length);
// The size of the whole byte form: the header alone for an empty text.
int64_t ByteFormSize(int64_t Length, uint8_t Mode);

// "ecb", "cbc", "cfb", "ofb".
TCipherMode ModeFromName(const std::string& Name);
const char* ModeName(uint8_t Mode);

}  // namespace norvane::tool
