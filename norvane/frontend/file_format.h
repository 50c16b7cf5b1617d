// The constants of the front end's two file formats, defined once: the byte form (a 12-byte
// header, the text filled to whole blocks and enciphered, the IV behind the data in the
// chained modes) and the printable line ("EHeader: 0,1,1,N." and 4 characters for every 3
// bytes of the byte form); the modes' ordinals, names and chaining; the size arithmetic
// with the formats' limits; and EFormatError, the one error of the codec's checks.
// docs/file-formats.md describes the formats and every check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "norvane/export.h"
#include "norvane/frontend/cipher_mode.h"
#include "norvane/frontend/pack.h"
#include "norvane/host/exception.h"

namespace norvane {

// ---- The byte form ----------------------------------------------------------------------
// All integers little-endian.
inline constexpr int32_t FormVersion = 1;      // the signed 32-bit field at FormVersionAt
inline constexpr size_t FormHeaderSize = 12;   // the header, in clear
inline constexpr size_t FormVersionAt = 0;     // 4 bytes: FormVersion
inline constexpr size_t FormLengthAt = 4;      // 4 bytes: the text's length, signed 32-bit
inline constexpr size_t FormModeAt = 8;        // 1 byte: the TCipherMode ordinal
inline constexpr size_t FormReservedAt = 9;    // 3 bytes, written as zero
inline constexpr size_t FormReservedSize = 3;  //
inline constexpr size_t FormBlockSize = 8;     // the text is filled with zeros to whole blocks
inline constexpr size_t FormIvSize = 8;        // behind the data in CBC, CFB and OFB

// Whether the fill of a text of TextLength bytes confirms the key: a text whose length is a
// multiple of 8 (the empty one too) has no fill bytes, and any key deciphers it without an
// error.
constexpr bool FillChecksKey(int64_t TextLength) {
  return TextLength % static_cast<int64_t>(FormBlockSize) != 0;
}

// ---- The printable line -----------------------------------------------------------------
// What every line begins with, and the whole text that writers put before the size field.
inline constexpr char LinePrefix[] = "EHeader: ";
inline constexpr char LineStart[] = "EHeader: 0,1,1,";
// The data alphabet: digit d (0 to 63) is the character of code PackFirstChar + d (pack.h),
// ";" to "z".
inline constexpr uint8_t LineLastChar = PackFirstChar + 63;
// The longest header text that a writer produces: LineStart, 10 digits and the ".".
inline constexpr size_t LineHeaderMax = sizeof LineStart - 1 + 10 + 1;

// ---- Limits -----------------------------------------------------------------------------
// The longest text of the byte form (its length field is signed 32-bit) and of the line
// (whose size field, also signed 32-bit, holds the whole byte form with fill and IV).
inline constexpr int64_t MaxByteFormText = 2147483647;
inline constexpr int64_t MaxLineText = 0x7FFFFF00;

// ---- Modes ------------------------------------------------------------------------------
// True for the four ordinals of TCipherMode.
constexpr bool IsKnownMode(int Mode) {
  return Mode == cmOFB || Mode == cmECB || Mode == cmCFB || Mode == cmCBC;
}
// True for CBC, CFB and OFB, which store their IV behind the data; false for ECB and for
// every value outside the four.
constexpr bool IsChainedMode(int Mode) {
  return Mode == cmCBC || Mode == cmCFB || Mode == cmOFB;
}
// "ecb", "cbc", "cfb", "ofb"; nullptr for a value outside the four.
NORVANE_API const char* ModeName(int Mode);
// The mode of one of those names; false (Mode untouched) for any other text.
NORVANE_API bool ModeFromName(std::string_view Name, TCipherMode& Mode);

// ---- Sizes ------------------------------------------------------------------------------
enum TFormKind : uint8_t {
  fkByteForm = 0,  // the bytes
  fkLine = 1       // the printable line
};

// The size of what a writer of Form gives out for a text of TextLength bytes in Mode: for
// the byte form the header alone when the text is empty, else the header, the filled
// blocks and in a chained mode the IV; for the line its header text and 4 characters for
// every 3 bytes of that byte form (no line break). False, with Size untouched, for a mode
// outside the four or a length beyond the form's limit (MaxByteFormText, MaxLineText).
NORVANE_API bool FormSize(TFormKind Form, int Mode, uint64_t TextLength, uint64_t& Size);
// The size of the byte form inside a line of TextLength bytes: the line's size field.
// The same conditions as FormSize.
NORVANE_API bool LineByteFormSize(int Mode, uint64_t TextLength, uint64_t& Size);

// Which form an input's first bytes begin: a line (blanks, then "EHeader:" or as much of it
// as there is; blanks only, or nothing, is the empty line of the empty text), the byte form
// (a first byte that is neither printable nor a blank: the low byte of the version, 1), or
// neither (printable text that is not a line).
enum TFormGuess : uint8_t { fgNeither = 0, fgByteForm = 1, fgLine = 2 };
NORVANE_API TFormGuess GuessForm(const void* First, size_t Count);

// ---- Errors -----------------------------------------------------------------------------
// One code for every check of the codec. The readers report the first failing check in this
// order: the header (feVersion, feMode, feReserved, and a negative length as feLength; for a
// line feLineHeader and feLineSize first), then the size (feLength, feTruncated, feTrailing),
// then the fill (feFill); so the same input gives the same error however it is cut into
// pieces. The messages are fixed texts (some with the sizes found); docs/file-formats.md
// lists them.
enum TFormatError : uint8_t {
  feVersion = 0,      // the version field is not 1
  feMode = 1,         // the mode byte is none of the four modes
  feReserved = 2,     // bytes 9 to 11 are not zero
  feLength = 3,       // the stored length is negative, or the data ends before it
  feTruncated = 4,    // the input ends inside the header or inside the IV; a line: too few
                      // data characters
  feTrailing = 5,     // bytes after the end of the byte form; a line: too many characters
  feFill = 6,         // the fill of the last block did not decipher to zero: a wrong key
                      // or changed data
  feLineHeader = 7,   // the line does not begin with "EHeader: " and four numbers
  feLineSize = 8,     // the line's size field does not fit the byte form it carries
  feTooLong = 9,      // a writer: the text is longer than the form holds
  feSequence = 10,    // a call out of order: more or less text than announced, data of a
                      // chained mode before its IV, a second Finish
  feUnknownForm = 11  // neither form (GuessForm's fgNeither), for callers that guess
};

// Raises the error of an input that is neither form (feUnknownForm).
[[noreturn]] NORVANE_API void RaiseUnknownForm();

class NORVANE_API EFormatError : public Exception {
 public:
  EFormatError(TFormatError Code, std::string Message);
  ~EFormatError() override;
  TFormatError Code() const noexcept { return FCode; }

 private:
  TFormatError FCode;
};

}  // namespace norvane
