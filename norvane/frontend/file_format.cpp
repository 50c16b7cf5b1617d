// The formats' mode names, size arithmetic, form guess and error type (file_format.h).
#include "norvane/frontend/file_format.h"

#include <cstring>
#include <utility>

namespace norvane {

EFormatError::EFormatError(TFormatError Code, std::string Message)
    : Exception(std::move(Message)), FCode(Code) {}

EFormatError::~EFormatError() = default;

namespace {

struct TModeNameEntry {
  TCipherMode Mode;
  const char* Name;
};

constexpr TModeNameEntry kModeNames[] = {
    {cmECB, "ecb"}, {cmCBC, "cbc"}, {cmCFB, "cfb"}, {cmOFB, "ofb"}};

// Rounds up to whole blocks: 0 stays 0, 13 becomes 16, 16 stays 16. Callers check the limit first,
// so the addition cannot wrap.
constexpr uint64_t PaddedSize(uint64_t Length) {
  return (Length + FormBlockSize - 1) / FormBlockSize * FormBlockSize;
}

// Starts at 1 because 0 is still written as one digit.
size_t Decimals(uint64_t Value) {
  size_t Count = 1;
  while (Value >= 10) {
    Value /= 10;
    ++Count;
  }
  return Count;
}

bool IsBlank(uint8_t C) {
  return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

}  // namespace

const char* ModeName(int Mode) {
  for (const TModeNameEntry& Entry : kModeNames) {
    if (Entry.Mode == Mode) return Entry.Name;
  }
  return nullptr;
}

// The match is exact, so "CBC" in capitals is not found.
bool ModeFromName(std::string_view Name, TCipherMode& Mode) {
  for (const TModeNameEntry& Entry : kModeNames) {
    if (Name == Entry.Name) {
      Mode = Entry.Mode;
      return true;
    }
  }
  return false;
}

bool LineByteFormSize(int Mode, uint64_t TextLength, uint64_t& Size) {
  if (!IsKnownMode(Mode) || TextLength > static_cast<uint64_t>(MaxLineText)) return false;
  Size = TextLength == 0
             ? FormHeaderSize
             : FormHeaderSize + PaddedSize(TextLength) + (IsChainedMode(Mode) ? FormIvSize : 0);
  return true;
}

bool FormSize(TFormKind Form, int Mode, uint64_t TextLength, uint64_t& Size) {
  if (Form == fkByteForm) {
    if (!IsKnownMode(Mode) || TextLength > static_cast<uint64_t>(MaxByteFormText)) return false;
    Size = TextLength == 0
               ? FormHeaderSize
               : FormHeaderSize + PaddedSize(TextLength) + (IsChainedMode(Mode) ? FormIvSize : 0);
    return true;
  }
  if (Form != fkLine) return false;
  uint64_t Bytes = 0;
  if (!LineByteFormSize(Mode, TextLength, Bytes)) return false;
  // The - 1 drops the literal's terminating zero. For 13 bytes in CBC, Bytes is 36: 15 characters
  // of LineStart, 2 digits, the "." and 4 * 12 data characters make 66.
  Size = sizeof LineStart - 1 + Decimals(Bytes) + 1 + 4 * ((Bytes + 2) / 3);
  return true;
}

TFormGuess GuessForm(const void* First, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(First);
  size_t i = 0;
  while (i < Count && IsBlank(p[i])) ++i;
  // A start cut short by the end of the input may still be a (truncated) line.
  constexpr size_t Word = sizeof LinePrefix - 2;  // "EHeader:"
  // Compares only as much as is there, so "EHe" alone counts as a line.
  const size_t n = Count - i < Word ? Count - i : Word;
  // With nothing but blanks, or no input, n is 0 and the answer comes before p[0] is read below.
  if (n == 0 || std::memcmp(p + i, LinePrefix, n) == 0) return fgLine;
  // The byte form has no leading blanks, hence i == 0. Its first byte is 1, below 0x20, whereas a
  // letter such as "H" falls through to fgNeither.
  if (i == 0 && (p[0] < 0x20 || p[0] >= 0x7F)) return fgByteForm;
  return fgNeither;
}

void RaiseUnknownForm() {
  throw EFormatError(feUnknownForm, "neither the byte form nor a printable line");
}

}  // namespace norvane
