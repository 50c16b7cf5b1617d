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
#pragma once

#include <cstddef>
#include <cstdint>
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
  uint64_t Size() const { return FSize; }

 private:
  friend class TLineWriter;
  TZavidizCipher FCipher;
  TDataBlock FFeedback{};
  uint64_t FLength;
  uint64_t FTaken = 0;
  uint64_t FSize = 0;
  uint8_t FHeld[FormBlockSize] = {};  // text of a block not yet whole
  size_t FHeldCount = 0;
  bool FHeaderOut = false;
  bool FFinished = false;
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
  bool HeaderRead() const { return FHeaderRead; }
  TCipherMode Mode() const { return FMode; }
  int64_t TextLength() const { return FLength; }
  bool NeedsIv() const { return FHeaderRead && IsChainedMode(FMode) && !FIvSet && FLength > 0; }
  uint64_t IvOffset() const;
  uint64_t Size() const { return FSize; }
  // Once the header has been read: whether the fill check of Finish confirms the key
  // (FillChecksKey of file_format.h).
  bool FillChecksKey() const { return FHeaderRead && norvane::FillChecksKey(FLength); }

  // Hands in the IV that lies behind the data (8 bytes at IvOffset), before the data. When
  // the bytes that then arrive there differ, Finish raises feSequence (after the size
  // checks, which report trailing bytes and truncation first).
  void SetInitVect(const uint8_t Iv[FormIvSize]);

  // The end of the input: the size checks, then the fill check; raises EFormatError for the
  // first that fails. A second Finish raises feSequence.
  void Finish();

 private:
  friend class TLineReader;
  void ReadHeader();
  void CheckSize(uint64_t Total) const;
  size_t Data(const uint8_t* In, size_t Count, uint8_t* Out);
  void UseTail();
  [[noreturn]] void HeaderError(TFormatError Code, const std::string& Problem) const;

  TZavidizCipher FCipher;
  TDataBlock FFeedback{};
  uint8_t FHeader[FormHeaderSize] = {};
  uint8_t FHeld[FormBlockSize] = {};  // enciphered bytes of a block not yet whole
  uint8_t FIv[FormIvSize] = {};       // handed in
  uint8_t FTail[FormIvSize] = {};     // the input's last bytes, from SetTail
  size_t FTailCount = 0;
  size_t FHeldCount = 0;
  uint64_t FRead = 0;       // input bytes taken
  uint64_t FInputSize = 0;  // when known
  uint64_t FDataDone = 0;   // data bytes deciphered
  uint64_t FSize = 0;       // the form's size that the header announces
  int64_t FLength = 0;
  size_t FIvSeen = 0;  // bytes of the stored IV compared so far
  TCipherMode FMode = cmECB;
  bool FHeaderRead = false;
  bool FInputSizeKnown = false;
  bool FIvSet = false;
  bool FIvDiffers = false;
  bool FFillZero = true;
  bool FDropped = false;  // data came without the IV
  bool FFinished = false;
  bool FInLine = false;  // inside a TLineReader: header problems name the line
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
  uint64_t Size() const { return FSize; }

 private:
  size_t Encode(const uint8_t* Bytes, size_t Count, char* Out, bool Last);
  TByteFormWriter FBytes;
  uint64_t FSize = 0;
  uint8_t FHeld[3] = {};  // bytes of a group not yet whole
  size_t FHeldCount = 0;
  bool FHeaderOut = false;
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

  bool HeaderRead() const { return FBytes.HeaderRead(); }
  TCipherMode Mode() const { return FBytes.Mode(); }
  int64_t TextLength() const { return FBytes.TextLength(); }
  bool NeedsIv() const { return FBytes.NeedsIv(); }
  bool FillChecksKey() const { return FBytes.FillChecksKey(); }

  // The end of the input, before the data is fed: the reader keeps its last TailCharacters
  // data characters (line breaks and blanks may be among them), where a chained mode's IV
  // is. With fewer the IV stays unknown and the data cannot be deciphered.
  static constexpr size_t TailCharacters = 16;
  void SetTail(const char* Tail, size_t Count);
  void SetInitVect(const uint8_t Iv[FormIvSize]) { FBytes.SetInitVect(Iv); }

  // The end of the input: the count of data characters, then the byte form's checks.
  void Finish();

 private:
  void HeaderText();
  void UseTail();
  size_t Flush(uint8_t* Out);

  TByteFormReader FBytes;
  char FHeaderText[64] = {};  // the header text as read, up to its "."
  char FTail[TailCharacters] = {};
  size_t FTailCount = 0;
  size_t FHeaderLength = 0;
  uint64_t FFormSize = 0;         // the size field
  uint64_t FNeeded = 0;           // data characters that the size field needs
  uint64_t FCharacters = 0;       // data characters read
  uint64_t FBytesOut = 0;         // byte form bytes passed on
  uint8_t FBatch[3 * 1024] = {};  // byte form bytes not yet passed on
  size_t FBatchCount = 0;
  uint8_t FDigits[4] = {};
  size_t FDigitCount = 0;
  uint8_t FMark = 0;         // bytes of a leading byte order mark read (kMarkPast after it)
  bool FStarted = false;     // a character other than a blank came
  bool FHeaderDone = false;  // the header text is complete
  bool FFinished = false;
};

}  // namespace norvane
