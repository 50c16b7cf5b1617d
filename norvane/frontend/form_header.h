// The checks of the formats' headers, once for the readers and for the keyless header parse
// (form_decoder.h): the byte form's 12 bytes and a line's header text. Internal to the
// library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "norvane/frontend/file_format.h"

namespace norvane::detail {

// The byte form's header at Header (FormHeaderSize bytes), checked in the order of the
// errors (file_format.h). True with Mode and Length set; false with the first failing
// check's Code and Problem (the text inside "corrupt header (...)").
bool CheckByteFormHeader(const uint8_t* Header, TCipherMode& Mode, int64_t& Length,
                         TFormatError& Code, std::string& Problem);

// Where the byte form's data ends (and a chained mode's IV begins) for a text of Length bytes.
inline uint64_t ByteFormDataEnd(int64_t Length) {
  return FormHeaderSize +
         (static_cast<uint64_t>(Length) + FormBlockSize - 1) / FormBlockSize * FormBlockSize;
}

// A byte form of Total bytes against what its header says (a text of Length bytes, a form of
// FormSize bytes), in the order of the errors: raises feTruncated, feLength or feTrailing.
void CheckByteFormSize(uint64_t Total, int64_t Length, uint64_t FormSize);

// A line's header text (from its first character that is no blank up to and with the ".",
// Length characters): "EHeader: " and four signed 32-bit numbers between commas, the last the
// byte form's size. Returns that size; raises feLineHeader, or feLineSize for a size below
// the byte form's header.
uint64_t LineHeaderSize(const char* Text, size_t Length);

// The longest header text that a reader takes.
inline constexpr size_t LineHeaderTextMax = 64;

// A UTF-8 byte order mark, which an editor may put before a line.
inline constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";
inline constexpr size_t ByteOrderMarkSize = 3;

inline bool IsLineBlank(char C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

inline bool IsLineData(char C) {
  const auto c = static_cast<uint8_t>(C);
  return c >= PackFirstChar && c <= LineLastChar;
}

}  // namespace norvane::detail
