// The formats' whole-input driver: given an enciphered input that can be read at any offset
// (a file, or the caller's spool of a pipe's bytes), DecodeForm reads either form, finds the
// IV behind the data itself and gives out the text in pieces, with one policy for every
// caller: blanks before a line, a UTF-8 byte order mark before a line, and blanks, line
// breaks or other characters outside the data alphabet within and after it, up to
// LineJunkLimit of them. So a file and the same bytes from a pipe get the same verdict.
// ParseFormHeader reads a header without a key. docs/file-formats.md describes the formats and the
// checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "norvane/export.h"
#include "norvane/frontend/cipher_mode.h"
#include "norvane/frontend/file_format.h"

namespace norvane {

// An enciphered input of known size that can be read at any offset.
class NORVANE_API TFormSource {
 public:
  virtual ~TFormSource();
  // The input's size in bytes.
  virtual uint64_t Size() = 0;
  // Exactly Count bytes from Offset (inside the input) into Buffer; raises a library
  // exception (EReadError, say) when they cannot be read.
  virtual void ReadAt(uint64_t Offset, void* Buffer, size_t Count) = 0;
};

// Where the text goes, piece by piece, in order.
class NORVANE_API TFormTextSink {
 public:
  virtual ~TFormTextSink();
  virtual void Write(const void* Text, size_t Count) = 0;
};

// What a header says.
struct TFormHeader {
  TFormKind Form = fkLine;
  TCipherMode Mode = cmECB;
  int64_t TextLength = 0;
  // Where the form begins in the input: after a byte order mark before a line.
  uint64_t FormOffset = 0;
  // The size of the byte form that the header announces (for a line: of the byte form that
  // it carries); the IV, in a chained mode with a text, is its last FormIvSize bytes.
  uint64_t ByteFormSize = 0;
  // Whether the last block's fill confirms the key: the text does not end on a block's
  // boundary. Otherwise a wrong key gives a wrong text without any error.
  bool FillChecksKey = false;
};

// How many first bytes of an input decide its form: a byte order mark and the 64 bytes that
// GuessForm looks at.
inline constexpr size_t FormProbeSize = 3 + 64;

// The form that an input begins, from its first Count bytes (FormProbeSize, or all there are),
// by the one policy of every caller: GuessForm of up to 64 bytes, after a UTF-8 byte order
// mark that stands before a line. Start receives where the form begins: 3 after such a mark,
// else 0.
NORVANE_API TFormGuess GuessInputForm(const void* First, size_t Count, size_t& Start);

// The most characters outside the data alphabet (blanks, line breaks, quotes) that a line of
// LineSize characters (FormSize of the line) may carry: twice its size and 64 MiB. More is
// refused as a trailing error, "corrupt printable line (more blanks and line breaks than it
// may hold)", so that an endless stream of blanks is not read forever.
constexpr uint64_t LineJunkLimit(uint64_t LineSize) {
  return 2 * LineSize + 64 * 1024 * 1024;
}

// The header of an input from its first Count bytes, without a key. True with Header set;
// false when Count bytes are too few to tell (the byte form needs FormHeaderSize bytes; a
// line its header text and the 16 data characters of the byte form's header). Raises
// EFormatError as a reader does for a header that is wrong, feUnknownForm for an input that
// is neither form. An input of nothing or blanks only is the empty line of the empty text,
// once Last says that no more bytes follow.
NORVANE_API bool ParseFormHeader(const void* First, size_t Count, bool Last, TFormHeader& Header);

// For the byte form, the size checks of an input of InputSize bytes against its header (the
// checks that a reader runs once it knows the input's size): raises feTruncated, feLength or
// feTrailing. Nothing for a line, whose size depends on what it carries.
NORVANE_API void CheckFormSize(const TFormHeader& Header, uint64_t InputSize);

// Deciphers the whole of Source with Key: the form from its first bytes, the IV from behind
// the data, the text to Sink in pieces. Raises the key's errors first, then EFormatError for
// the first check that fails (the header, the size, the fill), or the source's or the sink's
// exception; what Sink took must then be discarded. Header, when given, receives the header
// once it is read. Memory is fixed: one piece of input and its text at a time.
NORVANE_API void DecodeForm(const std::string& Key, TFormSource& Source, TFormTextSink& Sink,
                            TFormHeader* Header = nullptr);

}  // namespace norvane
