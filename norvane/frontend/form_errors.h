// The codec's error messages, one place for every text (docs/file-formats.md lists them).
// Internal to the library.
#pragma once

#include <cstdint>
#include <string>

#include "norvane/frontend/file_format.h"

namespace norvane::detail {

// "corrupt header (<problem>)", or inside a line "corrupt printable line (<problem>)".
[[noreturn]] inline void RaiseHeader(TFormatError Code, const std::string& Problem, bool InLine) {
  throw EFormatError(Code,
                     (InLine ? "corrupt printable line (" : "corrupt header (") + Problem + ")");
}

// The byte form's size against its header: Have bytes where the header needs Need.
[[noreturn]] inline void RaiseSize(TFormatError Code, uint64_t Have, uint64_t Need) {
  const std::string Sizes =
      " (" + std::to_string(Have) + " bytes where the header needs " + std::to_string(Need) + ")";
  if (Code == feTruncated && Have < FormHeaderSize) {
    throw EFormatError(feTruncated, "truncated (shorter than the 12-byte header)");
  }
  switch (Code) {
    case feLength:
      throw EFormatError(feLength, "the stored length is beyond the data" + Sizes);
    case feTruncated:
      throw EFormatError(feTruncated, "truncated" + Sizes);
    default:
      throw EFormatError(feTrailing, "trailing bytes" + Sizes);
  }
}

// A line's data characters against its size field.
[[noreturn]] inline void RaiseCount(uint64_t Have, uint64_t Need) {
  throw EFormatError(Have < Need ? feTruncated : feTrailing,
                     (Have < Need ? "truncated printable line (" : "corrupt printable line (") +
                         std::to_string(Have) + " data characters where the header needs " +
                         std::to_string(Need) + ")");
}

[[noreturn]] inline void RaiseLineHeader() {
  throw EFormatError(feLineHeader,
                     "corrupt printable line (its header is not 'EHeader: ' and four numbers)");
}

[[noreturn]] inline void RaiseLineSize() {
  throw EFormatError(feLineSize, "corrupt printable line (its size field)");
}

[[noreturn]] inline void RaiseFill() {
  throw EFormatError(feFill,
                     "wrong key or corrupt input: the fill bytes of the last block did not "
                     "decipher to zero");
}

// A text longer than the form holds.
inline std::string TooLargeMessage(TFormKind Form) {
  return Form == fkLine ? "too large: the printable line holds texts of at most " +
                              std::to_string(MaxLineText) + " bytes"
                        : "too large: the byte form holds texts of at most " +
                              std::to_string(MaxByteFormText) + " bytes";
}

// CipherString's text too long for the string format.
inline std::string StringTooLongMessage(uint64_t Length) {
  return "CipherString: a text of " + std::to_string(Length) +
         " bytes is too long for the string format.";
}

[[noreturn]] inline void RaiseSequence(const char* What) {
  throw EFormatError(feSequence, What);
}

}  // namespace norvane::detail
