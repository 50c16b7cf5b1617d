/*
 * Hashes a text piece by piece as it passes and keeps the finished digest as hex, to be compared
 * with the expected one.
 */
#include "base/text_digest.h"

#include <cctype>
#include <cstdint>
#include <string_view>

#include "base/hex.h"

namespace norvane::tool {

TextDigest::TextDigest(const std::string& ExpectHex) : FHash(nullptr) {
  FHash.Init();
  // Matches compares strings, and ToHex writes lower case, so an expected digest typed in upper
  // case must be folded first.
  for (char c : ExpectHex) {
    FExpected.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
}

void TextDigest::Update(const void* Data, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(Data);
  // Update takes an int32_t count: large pieces go in parts.
  constexpr size_t kPart = 1u << 30;
  while (Count > 0) {
    const size_t n = Count < kPart ? Count : kPart;
    FHash.Update(p, static_cast<int32_t>(n));
    p += n;
    Count -= n;
  }
}

const std::string& TextDigest::Actual() {
  // Final runs once; later calls return the stored hex.
  if (FActual.empty()) {
    uint8_t digest[20];
    FHash.Final(digest);
    FActual = ToHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
  }
  return FActual;
}

}  // namespace norvane::tool
