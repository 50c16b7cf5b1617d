// norvane decrypt: restores exactly the bytes that encrypt was given, from the byte form or
// from a printable line (told apart by their first bytes). The format has no integrity
// check; what decrypt can check, it does: the header against the input's size, and that
// the zero bytes which filled the last block decipher to zero again.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "byte_form.h"
#include "commands.h"
#include "input.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "output.h"
#include "pass_stream.h"
#include "progress.h"
#include "zavidiz_options.h"

namespace norvane::tool {
namespace {

[[noreturn]] void FailWrongKey() {
  Fail(ExitStatus::BadInput,
       "wrong key or corrupt input: the fill bytes of the last block did not decipher to zero");
}

// What says "corrupt" names the damaged part: "header" or "printable line".
void CheckHeader(const Input& In, const ByteFormHeader& Header, const std::string& Part) {
  std::string corrupt = In.Name() + ": corrupt " + Part;
  if (Header.Version != 1) Fail(ExitStatus::BadInput, corrupt + " (unknown format version)");
  // The mode has to be settled before ByteFormSize and the cast to TCipherMode use it;
  // ByteFormSize would count an unknown one as unchained.
  if (!IsChained(Header.Mode) && Header.Mode != cmECB) {
    Fail(ExitStatus::BadInput, corrupt + " (unknown mode " + std::to_string(Header.Mode) + ")");
  }
  if (Header.Length < 0) Fail(ExitStatus::BadInput, corrupt + " (negative length)");
}

// Text goes to Out while deciphering is still under way, so the fill can only be judged
// afterwards; a failure then keeps RunDecrypt from reaching Commit.
void DecipherByteForm(TZavidizCipher& Cipher, const std::string& Key, Input& In, Output& Out,
                      bool Quiet) {
  const int64_t size = In.Size();
  if (size < kHeaderSize) {
    Fail(ExitStatus::BadInput, In.Name() + ": truncated (shorter than the 12-byte header)");
  }
  uint8_t bytes[kHeaderSize];
  In.ReadAt(0, bytes, sizeof bytes);
  ByteFormHeader header = LoadHeader(bytes);
  CheckHeader(In, header, "header");
  const int64_t length = header.Length;
  const int64_t expected = ByteFormSize(length, header.Mode);
  if (size != expected) {
    Fail(ExitStatus::BadInput, In.Name() + (size < expected ? ": truncated" : ": corrupt") + " (" +
                                   std::to_string(size) + " bytes where the header needs " +
                                   std::to_string(expected) + ")");
  }
  // The size check has shown that the input is just the header, so nothing is deciphered and no
  // key can be found wrong.
  if (length == 0) return;

  Cipher.CipherMode = static_cast<TCipherMode>(header.Mode);
  Progress progress(size, Quiet);
  bool fillIsZero = true;
  TPassStream stream(
      size, kHeaderSize,
      [&In](int64_t Offset, uint8_t* Dest, size_t Count) { In.ReadAt(Offset, Dest, Count); },
      [&](int64_t Offset, const uint8_t* Data, size_t Count) {
        // Offsets count from the start of the input, so the header is taken off first. With length
        // 10, a 16-byte chunk at offset 12 gives at = 0 and text = 10: ten bytes are written and
        // the other six must be zero. A chunk wholly past the text clamps to text = 0 and is only
        // tested.
        int64_t at = Offset - kHeaderSize;
        size_t text = static_cast<size_t>(std::clamp<int64_t>(length - at, 0, Count));
        Out.Write(Data, text);
        fillIsZero =
            fillIsZero && std::all_of(Data + text, Data + Count, [](uint8_t b) { return b == 0; });
        progress.Update(Offset + static_cast<int64_t>(Count));
      });
  stream.SetPosition(kHeaderSize);
  TCipherResult result;
  try {
    result = Cipher.DecipherStream(stream, Key);
    stream.Flush();
  } catch (const Exception& e) {
    // An error kept from the stream, such as a failed read of the input, tells more than the
    // cipher's own message, so it goes first.
    if (stream.Failure()) std::rethrow_exception(stream.Failure());
    Fail(ExitStatus::Failure, "deciphering failed: " + e.Message());
  }
  // The same test is needed when DecipherStream returns normally, before its result is believed.
  if (stream.Failure()) std::rethrow_exception(stream.Failure());
  if (result != crOK) Fail(ExitStatus::Failure, "deciphering failed");
  progress.Finish();
  if (!fillIsZero) FailWrongKey();
}

// Unlike the byte form, the whole line is held in memory, and nothing is written until the fill
// has been tested.
void DecipherArmor(TZavidizCipher& Cipher, const std::string& Key, Input& In, Output& Out) {
  Secret text(In.ReadAll());
  const std::string& line = text.Value();
  if (line.find_first_not_of(" \t\r\n") == std::string::npos) return;  // an empty text's line
  auto info = PeekArmor(line);
  if (!info) {
    Fail(ExitStatus::BadInput,
         In.Name() + ": not something encrypt wrote (neither its bytes nor a printable line)");
  }
  CheckHeader(In, info->Header, "printable line");
  const int64_t length = info->Header.Length;
  // Each 3 bytes, with the last group rounded up, take 4 characters: length 10 in ECB is 28 bytes,
  // so 10 groups and 40 characters.
  const int64_t expected = (ByteFormSize(length, info->Header.Mode) + 2) / 3 * 4;
  if (length == 0 || info->DataCharacters != expected) {
    Fail(ExitStatus::BadInput,
         In.Name() + (info->DataCharacters < expected ? ": truncated" : ": corrupt") +
             " printable line (" + std::to_string(info->DataCharacters) +
             " data characters where the header needs " + std::to_string(expected) + ")");
  }
  Secret plain;
  try {
    plain = Secret(Cipher.DecipherString(line, Key, true));
  } catch (const Exception& e) {
    Fail(ExitStatus::BadInput, In.Name() + ": corrupt printable line: " + e.Message());
  }
  const std::string& bytes = plain.Value();
  // The text, the zero bytes that filled its last block, and one character of code 0.
  if (static_cast<int64_t>(bytes.size()) != PaddedSize(length) + 1) {
    Fail(ExitStatus::BadInput, In.Name() + ": corrupt printable line (its size field)");
  }
  // The size check above keeps begin() + length inside the string: for length 10 it holds 17
  // bytes, and the last seven must be zero.
  if (!std::all_of(bytes.begin() + length, bytes.end(), [](char c) { return c == '\0'; })) {
    FailWrongKey();
  }
  Out.Write(bytes.data(), static_cast<size_t>(length));
}

// The input is opened and the key read before the output is opened, so a failure in either comes
// before the output is touched.
ExitStatus RunDecrypt(ZavidizOptions& Options) {
  ResolveInPlace(Options);
  std::unique_ptr<Input> input = OpenInput(Options.InputPath);
  TZavidizCipher cipher;
  Secret key = ReadAndSetKey(cipher, Options, false);

  // An input of fewer than four bytes cannot match the byte form and goes to DecipherArmor, where
  // an empty or blank one ends with nothing written.
  std::string first(static_cast<size_t>(std::min<int64_t>(4, input->Size())), '\0');
  if (!first.empty()) input->ReadAt(0, first.data(), first.size());

  OutputOptions outputOptions;
  outputOptions.Binary = false;
  outputOptions.InPlace = Options.InPlace;
  outputOptions.Force = Options.Force;
  // This is a bare pointer; input is declared before output and is therefore destroyed after it.
  outputOptions.Source = input.get();
  std::unique_ptr<Output> output = Output::Open(Options.OutputPath, outputOptions);
  if (LooksLikeByteForm(first)) {
    DecipherByteForm(cipher, key.Value(), *input, *output, Options.Quiet);
  } else {
    DecipherArmor(cipher, key.Value(), *input, *output);
  }
  output->Commit();
  return ExitStatus::Ok;
}

}  // namespace

Command AddDecryptCommand(CLI::App& Parent) {
  // Parsing fills this object after the function has returned; the shared pointer copied into the
  // lambda keeps it alive until the command runs.
  auto options = std::make_shared<ZavidizOptions>();
  CLI::App* app = Parent.add_subcommand(
      "decrypt", "Decipher what encrypt wrote (bytes or a printable line); needs only the key");
  AddZavidizOptions(*app, *options);
  return {app, [options] { return RunDecrypt(*options); }};
}

}  // namespace norvane::tool
