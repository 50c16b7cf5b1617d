// The streaming codec of the front end's formats: writers that take a text of announced
// length in pieces and give out its byte form or its printable line in pieces, and readers
// that take either form in pieces and give out the text, each in fixed memory, with the
// mode's chaining value carried between pieces. Every piece size gives the same output as
// one call. docs/file-formats.md describes the formats, the checks and their order.
//
// The IV sits behind the data, but deciphering a chained mode needs it first. A reader
// therefore takes it from the caller before the data: a caller whose source can seek hands
// in the input's end (SetTail) before it feeds the input from the start, or reads the
// header, then the 8 bytes at IvOffset (SetInitVect); only a caller whose source cannot
// seek needs to keep a copy of the enciphered input (never of the text) to read it twice.
//
// Each class holds its state behind one pointer, allocated once by the constructor and
// defined inside the library, so that the state can change without changing the classes'
// layout. The objects can be neither copied nor moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "norvane/core/data_block.h"
#include "norvane/export.h"
#include "norvane/frontend/cipher_mode.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/zavidiz_cipher.h"

namespace norvane {

// Writes the byte form of a text of TextLength bytes: the header, the text's blocks
// enciphered (the last filled with zero bytes), then the IV in a chained mode. An empty
// text gives the header alone.
class NORVANE_API TByteFormWriter {
 public:
  // The bytes that Update may write for Count bytes of text, and that Finish may write.
  static constexpr size_t UpdateBound(size_t Count) {
    return Count + FormHeaderSize + FormBlockSize;
  }
  static constexpr size_t FinishBound = FormHeaderSize + FormBlockSize + FormIvSize;

  // Checks, in this order: TextLength beyond MaxByteFormText (EFormatError feTooLong); for
  // a mode outside the four, the key's limits and then EFormatError feMode "unknown cipher
  // mode <n>; the text was not enciphered." (no subkeys computed, as CipherString); the key
  // (SetStringKey's checks and messages); in a chained mode an unset (all zero) InitVect
  // (the front end's IV message). The key is not kept; the subkeys are, until destruction.
  TByteFormWriter(const std::string& Key, TCipherMode Mode, const TDataBlock& InitVect,
                  uint64_t TextLength);
  ~TByteFormWriter();  // wipes the held text and the cipher's state
  TByteFormWriter(const TByteFormWriter&) = delete;
  TByteFormWriter& operator=(const TByteFormWriter&) = delete;

  // Takes the next Count bytes of the text and writes the bytes of the form that are ready
  // to Out (at least UpdateBound(Count) bytes; In and Out must not overlap); returns how
  // many. More text than announced raises EFormatError feSequence, and nothing is taken.
  size_t Update(const void* Text, size_t Count, void* Out);
  // Writes the rest of the form (at most FinishBound bytes) and returns how many. Less text
  // than announced, or a second Finish, raises EFormatError feSequence.
  size_t Finish(void* Out);

  // The size of the whole form (FormSize of the byte form).
  uint64_t Size() const;

 private:
  friend class TLineWriter;
  struct TState;
  std::unique_ptr<TState> FState;
};

// Reads the byte form and gives out the text, checking the header, the size and the fill.
// The text comes out while the data is read; when a check fails at the end (Finish), what
// came out must be discarded, since the data was damaged or the key is wrong.
class NORVANE_API TByteFormReader {
 public:
  // The bytes that Update may write for Count bytes of input.
  static constexpr size_t UpdateBound(size_t Count) { return Count + FormBlockSize; }

  // Checks the key (SetStringKey's checks and messages); the mode comes from the header.
  explicit TByteFormReader(const std::string& Key);
  ~TByteFormReader();
  TByteFormReader(const TByteFormReader&) = delete;
  TByteFormReader& operator=(const TByteFormReader&) = delete;

  // The whole input's size, when the caller knows it (a file). The size checks then run as
  // soon as the header has been read, before any data is deciphered, and report what
  // Finish would. Optional; call it before the header is read.
  void SetInputSize(uint64_t Size);

  // The end of the input, before the data is fed: the reader keeps its last FormIvSize
  // bytes, the IV in a chained mode (any longer tail may be given; trailing bytes make it
  // the wrong one, which the size checks then report).
  void SetTail(const void* Tail, size_t Count);

  // Takes the next Count bytes of the input and writes the text they complete to Out (at
  // least UpdateBound(Count) bytes); returns how many. The first 12 bytes are the header,
  // checked when complete (EFormatError). In a chained mode the data after the header is
  // deciphered only once the IV is known (SetTail before, or SetInitVect after feeding the
  // header alone). Data that comes without it is counted and dropped, and Finish then
  // raises feSequence (once the size checks have passed).
  size_t Update(const void* In, size_t Count, void* Out);

  // Once the header has been read: its fields, where the IV lies, and the whole form's
  // size that the header announces.
  bool HeaderRead() const;
  TCipherMode Mode() const;
  int64_t TextLength() const;
  bool NeedsIv() const;
  uint64_t IvOffset() const;
  uint64_t Size() const;
  // Once the header has been read: whether the fill check of Finish confirms the key
  // (FillChecksKey of file_format.h).
  bool FillChecksKey() const;

  // Hands in the IV that lies behind the data (8 bytes at IvOffset), before the data. When
  // the bytes that then arrive there differ, Finish raises feSequence (after the size
  // checks, which report trailing bytes and truncation first).
  void SetInitVect(const uint8_t Iv[FormIvSize]);

  // The end of the input: the size checks, then the fill check; raises EFormatError for the
  // first that fails. A second Finish raises feSequence.
  void Finish();

 private:
  friend class TLineReader;
  struct TState;
  std::unique_ptr<TState> FState;
};

// Writes the printable line of a text of TextLength bytes: "EHeader: 0,1,1,N." and the
// byte form, 4 characters for every 3 bytes; no line break. An empty text gives the line
// of the 12-byte header (CipherString gives the empty line instead).
class NORVANE_API TLineWriter {
 public:
  static constexpr size_t UpdateBound(size_t Count) {
    return LineHeaderMax + 4 * ((TByteFormWriter::UpdateBound(Count) + 2) / 3 + 1);
  }
  static constexpr size_t FinishBound =
      LineHeaderMax + 4 * ((TByteFormWriter::FinishBound + 2) / 3 + 1);

  // The byte form writer's checks, with MaxLineText as the limit.
  TLineWriter(const std::string& Key, TCipherMode Mode, const TDataBlock& InitVect,
              uint64_t TextLength);
  ~TLineWriter();
  TLineWriter(const TLineWriter&) = delete;
  TLineWriter& operator=(const TLineWriter&) = delete;

  // As TByteFormWriter's, writing characters.
  size_t Update(const void* Text, size_t Count, char* Out);
  size_t Finish(char* Out);

  // The whole line's size (FormSize of the line).
  uint64_t Size() const;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// Reads a printable line and gives out the text: blanks before the line are skipped; the
// header text must be "EHeader: " and four signed 32-bit numbers between commas and a ".",
// the last the byte form's size; after it every character outside the alphabet (line
// breaks, blanks, quotes) is skipped, the others are the data, which must be exactly the
// groups of the size field. The byte form inside is checked as TByteFormReader does. An
// input of blanks only, or none, is the empty line: the empty text. A UTF-8 byte order mark
// as the input's first bytes is skipped, as editors on Windows put one before a text.
class NORVANE_API TLineReader {
 public:
  // The text bytes that Update may write for Count characters.
  static constexpr size_t UpdateBound(size_t Count) { return Count + 2 * FormBlockSize; }

  explicit TLineReader(const std::string& Key);
  ~TLineReader();
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;

  // As TByteFormReader's, taking characters. The header checks run once the header text
  // and the first 16 data characters (the byte form's header) have been read.
  size_t Update(const char* In, size_t Count, void* Out);

  bool HeaderRead() const;
  TCipherMode Mode() const;
  int64_t TextLength() const;
  bool NeedsIv() const;
  bool FillChecksKey() const;

  // The end of the input, before the data is fed: the reader keeps its last TailCharacters
  // data characters (line breaks and blanks may be among them), where a chained mode's IV
  // is. With fewer the IV stays unknown and the data cannot be deciphered.
  static constexpr size_t TailCharacters = 16;
  void SetTail(const char* Tail, size_t Count);
  void SetInitVect(const uint8_t Iv[FormIvSize]);

  // The end of the input: the count of data characters, then the byte form's checks.
  void Finish();

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace norvane
