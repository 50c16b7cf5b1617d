/*
 * Converts between bytes and hex text through one string each way; decoding gives up at the first
 * bad pair, so no partial result gets out.
 */
#include "base/hex.h"

namespace norvane::tool {
namespace {

int DigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

std::string ToHex(std::string_view Bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(Bytes.size() * 2);
  // Reading as unsigned char keeps the index in 0..15 for bytes from 0x80 up; 0xA7 gives 10 and 7,
  // so "a7".
  for (unsigned char b : Bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

std::optional<std::string> FromHex(std::string_view Text) {
  if (Text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(Text.size() / 2);
  for (size_t i = 0; i < Text.size(); i += 2) {
    int high = DigitValue(Text[i]), low = DigitValue(Text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

}  // namespace norvane::tool
