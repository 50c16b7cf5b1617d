// The SHA-1 of a text as it goes out, against the one the user expects (--expect-sha1).
#pragma once

#include <cstddef>
#include <string>

#include "norvane/components/dcp_sha1.h"

namespace norvane::tool {

// The SHA-1 of the text as it goes out, and the one expected (none: an empty ExpectHex).
class TextDigest {
 public:
  explicit TextDigest(const std::string& ExpectHex);
  bool Expected() const { return !FExpected.empty(); }
  void Update(const void* Data, size_t Count);
  // After the last Update: the digest in hex, and whether it is the one expected.
  const std::string& Actual();
  bool Matches() { return Actual() == FExpected; }
  const std::string& ExpectedHex() const { return FExpected; }

 private:
  TDCP_sha1 FHash;
  std::string FExpected;  // lower case
  std::string FActual;
};

}  // namespace norvane::tool
