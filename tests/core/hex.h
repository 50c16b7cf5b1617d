// Hex text <-> bytes for the tests' tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace norvane::testing {

// Reads digit pairs from the front; a single digit left over is ignored, so "abc" gives only 0xAB.
// A pair without hex digits, such as "zz", makes std::stoi throw.
inline std::vector<uint8_t> FromHex(const std::string& Hex) {
  std::vector<uint8_t> Out;
  for (size_t i = 0; i + 1 < Hex.size(); i += 2) {
    Out.push_back(static_cast<uint8_t>(std::stoi(Hex.substr(i, 2), nullptr, 16)));
  }
  return Out;
}

// The high half comes first and zeros are kept: 0x0F gives "0f".
inline std::string ToHex(const uint8_t* p, size_t n) {
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  for (size_t i = 0; i < n; ++i) {
    Out += Digits[p[i] >> 4];
    Out += Digits[p[i] & 15];
  }
  return Out;
}

}  // namespace norvane::testing
