// norvane decrypt: restores exactly the bytes that encrypt was given, from the byte form or
// from a printable line (told apart by their first bytes). The format has no integrity
// check; what decrypt can check, it does: the header against the input's size, and that
// the zero bytes which filled the last block decipher to zero again.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

#include "commands/commands.h"
#include "commands/zavidiz_options.h"
#include "io/armor.h"
#include "io/byte_form.h"
#include "io/byte_form_cipher.h"
#include "io/input.h"
#include "io/output.h"
#include "norvane/frontend/pack.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "terminal/progress.h"

namespace norvane::tool {
namespace {

[[noreturn]] void FailWrongKey() {
  Fail(ExitStatus::BadInput,
       "wrong key or corrupt input: the fill bytes of the last block did not decipher to zero");
}

[[noreturn]] void FailNotOurs(const std::string& Name) {
  Fail(ExitStatus::BadInput,
       Name + ": not something encrypt wrote (neither its bytes nor a printable line)");
}

void CheckHeader(const std::string& Name, const ByteFormHeader& Header) {
  std::string problem = HeaderProblem(Header);
  if (!problem.empty()) Fail(ExitStatus::BadInput, Name + ": corrupt header (" + problem + ")");
}

// What the first bytes of an input tell, before the key is asked for: the byte form with a
// sound header, or the start of a printable line; anything else is refused.
enum class Form { ByteForm, Armor };

Form Classify(const std::string& Name, const std::string& First, int64_t Size) {
  if (Size == 0) Fail(ExitStatus::BadInput, Name + ": empty: not something encrypt wrote");
  if (LooksLikeByteForm(First)) {
    if (First.size() >= static_cast<size_t>(kHeaderSize)) {
      CheckHeader(Name, LoadHeader(reinterpret_cast<const uint8_t*>(First.data())));
    }
    return Form::ByteForm;
  }
  if (LooksLikeArmor(First)) return Form::Armor;
  if (First.find("EHeader:") != std::string::npos) {
    Fail(ExitStatus::BadInput,
         Name + ": text before the printable line: it must start with 'EHeader:'");
  }
  FailNotOurs(Name);
}

void DecipherByteForm(TZavidizCipher& Cipher, const std::string& Key, Input& In, Output& Out,
                      bool Quiet) {
  const std::string name = QuoteInputName(In);
  const int64_t size = In.Size();
  if (size < kHeaderSize) {
    Fail(ExitStatus::BadInput, name + ": truncated (shorter than the 12-byte header)");
  }
  uint8_t bytes[kHeaderSize];
  In.ReadAt(0, bytes, sizeof bytes);
  ByteFormHeader header = LoadHeader(bytes);
  CheckHeader(name, header);
  const int64_t length = header.Length;
  const int64_t expected = ByteFormSize(length, header.Mode);
  if (size != expected) {
    Fail(ExitStatus::BadInput, name + (size < expected ? ": truncated" : ": corrupt") + " (" +
                                   std::to_string(size) + " bytes where the header needs " +
                                   std::to_string(expected) + ")");
  }
  if (length == 0) return;
  if (length % 8 == 0 && !Quiet) {
    std::cerr << "norvane: note: " << name
              << ": the length is a multiple of 8, so there are no fill bytes and a wrong "
                 "key cannot be detected\n";
  }

  Cipher.CipherMode = static_cast<TCipherMode>(header.Mode);
  Progress progress(size, Quiet);
  bool fillIsZero = DecipherData(
      Cipher, Key, In, length,
      [&Out](const uint8_t* Data, size_t Count) { Out.Write(Data, Count); }, progress);
  progress.Finish();
  if (!fillIsZero) FailWrongKey();
}

ExitStatus RunDecrypt(ZavidizOptions& Options) {
  ResolveInPlace(Options);
  SpoolOptions spool;
  spool.Folder = OutputFolder(Options.OutputPath);
  spool.TooLarge = ": corrupt (larger than the header says)";
  // Piped input is judged by its first bytes before the rest is spooled; the byte form's
  // header then gives its size, and more is refused at once.
  const std::string pipedName =
      Options.InputPath == "-" ? "standard input" : NameForMessage(Options.InputPath);
  spool.CheckStart = [&pipedName](const std::string& First, SpoolOptions& Self) {
    const Form form = Classify(pipedName, First, static_cast<int64_t>(First.size()));
    if (form == Form::ByteForm && First.size() >= static_cast<size_t>(kHeaderSize)) {
      ByteFormHeader header = LoadHeader(reinterpret_cast<const uint8_t*>(First.data()));
      Self.Limit = ByteFormSize(header.Length, header.Mode);
    }
    std::string problem;
    std::optional<ArmorHeader> line;
    if (form == Form::Armor) line = ParseArmorHeader(First, problem);
    if (line && problem.empty()) {
      // A printable line: its header text and the data characters that its size field
      // announces are kept; what the decoder skips (line breaks, blanks) is not spooled.
      Self.Limit = line->DataStart + (line->ByteFormSize + 2) / 3 * 4;
      Self.Keep = [start = line->DataStart, at = int64_t{0}](char* Data, size_t Count) mutable {
        size_t kept = 0;
        for (size_t i = 0; i < Count; ++i, ++at) {
          const char c = Data[i];
          if (at < start || (c >= PackFirstChar && c < PackFirstChar + 64)) Data[kept++] = c;
        }
        return kept;
      };
    }
  };
  std::unique_ptr<Input> input = OpenInput(Options.InputPath, spool);
  const std::string name = QuoteInputName(*input);
  std::string first(static_cast<size_t>(std::min<int64_t>(256, input->Size())), '\0');
  if (!first.empty()) input->ReadAt(0, first.data(), first.size());
  const Form form = Classify(name, first, input->Size());
  ArmorHeader armor;
  if (form == Form::Armor) {
    std::string problem;
    auto parsed = ParseArmorHeader(first, problem);
    if (!parsed) FailNotOurs(name);
    if (!problem.empty()) {
      Fail(ExitStatus::BadInput, name + ": corrupt printable line (" + problem + ")");
    }
    armor = *parsed;
  }

  TZavidizCipher cipher;
  Secret key = ReadAndSetKey(cipher, Options, false);
  OutputOptions outputOptions;
  outputOptions.Binary = false;
  outputOptions.InPlace = Options.InPlace;
  outputOptions.Force = Options.Force;
  outputOptions.Source = input.get();
  std::unique_ptr<Output> output = Output::Open(Options.OutputPath, outputOptions);
  if (form == Form::ByteForm) {
    DecipherByteForm(cipher, key.Value(), *input, *output, Options.Quiet);
  } else {
    std::unique_ptr<Input> bytes;
    {
      Progress decoding(input->Size(), Options.Quiet);
      bytes = DecodeArmor(*input, armor, spool.Folder, decoding);
    }
    DecipherByteForm(cipher, key.Value(), *bytes, *output, Options.Quiet);
  }
  output->Commit();
  return ExitStatus::Ok;
}

}  // namespace

Command AddDecryptCommand(CLI::App& Parent) {
  auto options = std::make_shared<ZavidizOptions>();
  CLI::App* app = Parent.add_subcommand(
      "decrypt", "Decipher what encrypt wrote (bytes or a printable line); needs only the key");
  AddZavidizOptions(*app, *options);
  return {app, [options] { return RunDecrypt(*options); }};
}

}  // namespace norvane::tool
