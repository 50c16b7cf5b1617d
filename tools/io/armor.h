// The printable line, written and read group by group so that a line of any length passes
// through fixed memory: "EHeader: 0,1,1,N." and 4 characters from ";" to "z" for every 3
// bytes of the N-byte byte form (the last group filled with zero bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace norvane::tool {

class Input;
class Output;
class Progress;

class ArmorEncoder {
 public:
  // Writes the header text for a byte form of ByteFormSize bytes.
  ArmorEncoder(Output& Out, int64_t ByteFormSize);
  ~ArmorEncoder();
  ArmorEncoder(const ArmorEncoder&) = delete;
  ArmorEncoder& operator=(const ArmorEncoder&) = delete;
  // The next bytes of the byte form.
  void Write(const uint8_t* Data, size_t Count);
  // The last group, filled with zero bytes, and the line break.
  void Finish();

 private:
  void Group(const uint8_t* Three);
  Output& FOut;
  uint8_t FHeld[3] = {0, 0, 0};
  size_t FHeldCount = 0;
  std::string FChars;
};

// Where a printable line's data starts and the byte form's size that its header gives.
struct ArmorHeader {
  int64_t ByteFormSize = 0;
  int64_t DataStart = 0;  // offset of the first character after the "."
};

// The header at the start of Start (blanks and line breaks before it are skipped): nothing
// when Start does not begin with "EHeader:", and Problem says what is wrong with a header
// that is there but malformed.
std::optional<ArmorHeader> ParseArmorHeader(const std::string& Start, std::string& Problem);

// True when the input's first bytes begin, after blanks, with the printable line's "EHeader:".
bool LooksLikeArmor(const std::string& Start);

// Decodes the printable line of In into its byte form, in a spool file in Folder. Raises
// ToolError (BadInput) for a damaged line: a malformed header, a byte-form header that does
// not fit the line, or too few or too many data characters.
std::unique_ptr<Input> DecodeArmor(Input& In, const ArmorHeader& Header, const std::string& Folder,
                                   Progress& Shown);

}  // namespace norvane::tool
