// Hex text <-> bytes for the tests' tables and messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace norvane::test {

// Reads hex text into bytes two digits at a time and writes bytes back as lowercase hex, both high
// digit first.
inline std::vector<uint8_t> FromHex(const std::string& Hex) {
  std::vector<uint8_t> Bytes;
  // Testing i + 1 stops before an unpaired last digit, and empty text gives no bytes.
  for (size_t i = 0; i + 1 < Hex.size(); i += 2) {
    Bytes.push_back(static_cast<uint8_t>(std::stoul(Hex.substr(i, 2), nullptr, 16)));
  }
  return Bytes;
}

inline std::string ToHex(const uint8_t* Data, size_t Size) {
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  for (size_t i = 0; i < Size; ++i) {
    // The high nibble goes first: 0xa7 gives a, then 7.
    Out += Digits[Data[i] >> 4];
    Out += Digits[Data[i] & 15];
  }
  return Out;
}

inline std::string ToHex(const std::vector<uint8_t>& Bytes) {
  return ToHex(Bytes.data(), Bytes.size());
}

}  // namespace norvane::test
