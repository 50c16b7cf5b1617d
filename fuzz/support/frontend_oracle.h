// What the front-end targets share: running DecipherString or DecipherText and recording
// its outcome, the filter of the printable format, and an independent expectation for
// lines whose text header has the form that CipherString writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "norvane/frontend/zavidiz_cipher.h"

namespace norvane::fuzz {

// A mode value that no line can hold in CipherMode unless DecipherString sets it: the
// object starts with it, so a call that must not set the mode can be checked.
constexpr uint8_t kModeSentinel = 0xA7;

struct TOutcome {
  bool Raised = false;
  std::string Message;  // of the exception
  std::string Result;   // the returned bytes
  uint8_t Mode = kModeSentinel;

  bool operator==(const TOutcome&) const = default;
};

// DecipherString (or, with Text, DecipherText) on a fresh object whose CipherMode is
// kModeSentinel. A norvane::Exception is recorded; std::bad_alloc is rethrown, anything else
// escapes.
TOutcome Decipher(const std::string& Line, const std::string& Key, bool Filter, bool Text);

// The line as the filter leaves it: the header with its "." and the characters of ";" to
// "z" after it; the line unchanged when it has no ".". Sets DataLeft to whether any data
// character is left after the "." (always true without one).
std::string FilterLine(const std::string& Line, bool& DataLeft);

// For a line that starts "EHeader: 0,1,1,<N>." (N of 1 to 9 digits), the outcome that
// DecipherString (or DecipherText) without the filter must have, worked out from the line
// by a decoder of this file and DecipherBuffer in place of the stream path. Empty for any
// other line.
std::optional<TOutcome> Expected(const std::string& Line, const std::string& Key, bool Text);

}  // namespace norvane::fuzz
