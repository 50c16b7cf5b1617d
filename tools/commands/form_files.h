// The glue between the library's streaming codec (norvane/frontend/form_codec.h) and the
// tool's inputs and outputs: encrypt hands the text to a writer piece by piece, decrypt
// hands the input to a reader. The formats themselves (header, line, fill, IV) are the
// library's; this unit only moves the pieces, finds the IV for a reader (at its offset in a
// file, behind a spool for a stream) and turns the codec's errors into the tool's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "commands/block_pieces.h"
#include "commands/key_check.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/cipher_mode.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/form_decoder.h"

namespace norvane::tool {

class Input;
class Output;
class Progress;

// An input as the library's whole-input driver (DecodeForm) reads it; the progress bar
// follows the reads in order (the driver reads the end first, for the IV).
class InputSource final : public TFormSource {
 public:
  InputSource(Input& In, Progress& Shown) : FIn(In), FShown(Shown) {}
  uint64_t Size() override;
  void ReadAt(uint64_t Offset, void* Buffer, size_t Count) override;

 private:
  Input& FIn;
  Progress& FShown;
  uint64_t FNext = 0;
};

// An input as decrypt and encrypt take it: a file that can be read at any offset (a
// regular file, standard input redirected from one), or a stream that can be read once (a
// pipe, a terminal, a device), which is not read at all until Read is called.
class Source {
 public:
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Path, or standard input for "-". Raises ToolError (IoError) when it cannot be opened.
  static std::unique_ptr<Source> Open(const std::string& Path);

  const std::string& Name() const { return FName; }  // as messages show it
  const std::string& Path() const { return FPath; }  // the path, or "standard input"
  Input* File() const { return FFile.get(); }        // null for a stream
  // The stream's next bytes, at most Count; 0 at its end. Raises ToolError (IoError).
  size_t Read(void* Buffer, size_t Count);
  // The file, or (for a stream) the rest of the stream copied to a spool file in Folder;
  // more than Limit bytes are refused with TooLarge after the name (a Usage error).
  std::unique_ptr<Input> TakeFile(const std::string& Folder, int64_t Limit,
                                  const std::string& TooLarge);

 private:
  Source() = default;
  std::string FName;
  std::string FPath;
  std::unique_ptr<Input> FFile;
  int FFd = -1;
  bool FOwnsFd = false;
};

// Raises the tool's error for a check of the codec that failed on the input Name: status 3
// (bad input) for the input's checks, 2 for a text too long for the form, 1 otherwise.
[[noreturn]] void FailFormat(const std::string& Name, const EFormatError& Error);

struct ReadOptions {
  bool Quiet = false;
  bool DigestExpected = false;  // --expect-sha1 checks the text: no note on the fill
  unsigned Jobs = 1;            // threads for the modes whose blocks can be split
  std::string SpoolFolder;      // where a stream's copy goes when the IV is needed first
};

// Enciphers the Size bytes of In into the form Kind (a line ends with a line break) and
// writes it to Out as it is produced, in fixed memory.
void WriteForm(TFormKind Kind, const std::string& Key, TCipherMode Mode, const TDataBlock& Iv,
               Input& In, Output& Out, bool Quiet, unsigned Jobs);

// What a file holds, told by its first bytes, with every check the header allows run
// before the key is known (nothing is deciphered). Raises ToolError (BadInput) for an
// input that is neither form or whose header is refused. Facts are those of the header
// when it lies within the first 64 KiB (always for the byte form).
TFormKind ProbeForm(Input& In, FormFacts& Facts);

// Deciphers the byte form of the file In to Out: on Jobs threads where its mode and size make
// that pay (block_pieces.h), else in order; with every check of the library's reader, whose
// EFormatError leaves as it is (the fill's as the tool's error). Header, when set, is told
// what the header says before any text goes out.
FormFacts DecipherByteFormFile(const std::string& Key, Input& In, const TextSink& Out,
                               unsigned Jobs, Progress& Shown,
                               const std::function<void(const FormFacts&)>& Header = nullptr);

// The text of an output, as the readers below hand it out.
TextSink ToOutput(Output& Out);

// Deciphers the file In, of form Kind, to Out.
FormFacts ReadForm(TFormKind Kind, const std::string& Key, Input& In, const TextSink& Out,
                   const ReadOptions& Options);

// Deciphers a stream to Out: the form is told by its first bytes. A mode whose first block
// needs the IV is spooled (enciphered bytes only) up to the size its header allows, and
// then read as a file; otherwise the stream is deciphered as it comes.
FormFacts ReadFormFromStream(const std::string& Key, Source& In, const TextSink& Out,
                             const ReadOptions& Options);

// Deciphers the source In (a file by name, or a stream) to Out, as the two above do; Kind is
// what ProbeForm told of a file.
FormFacts ReadSource(TFormKind Kind, const std::string& Key, Source& In, const TextSink& Out,
                     const ReadOptions& Options);

}  // namespace norvane::tool
