// norvane decrypt: restores exactly the bytes that encrypt was given, from the byte form or
// from a printable line (told apart by their first bytes), through the library's codec,
// which makes every check the formats allow (the header, the size, the fill). A file's
// header is checked before the key is asked for; piped input is read only after it.
#include <CLI/CLI.hpp>
#include <memory>

#include "commands/commands.h"
#include "commands/form_files.h"
#include "commands/mode_names.h"
#include "commands/zavidiz_options.h"
#include "io/input.h"
#include "io/output.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "platform/platform.h"

namespace norvane::tool {
namespace {

struct DecryptOptions {
  ZavidizOptions Common;
  unsigned Jobs = 0;
};

ExitStatus RunDecrypt(DecryptOptions& All) {
  ZavidizOptions& Options = All.Common;
  ResolveInPlace(Options);
  std::unique_ptr<Source> source = Source::Open(Options.InputPath);
  TFormKind kind = fkByteForm;
  if (source->File() != nullptr) kind = ProbeForm(*source->File());

  OutputOptions outputOptions;
  outputOptions.Binary = false;
  outputOptions.InPlace = Options.InPlace;
  outputOptions.Force = Options.Force;
  outputOptions.Source = source->File();
  std::unique_ptr<Output> output = Output::Open(Options.OutputPath, outputOptions);

  TZavidizCipher cipher;
  Secret key = ReadAndSetKey(cipher, Options, false);
  ReadOptions read;
  read.Quiet = Options.Quiet;
  read.Jobs = All.Jobs == 0 ? platform::CoreCount() : All.Jobs;
  read.SpoolFolder = SpoolFolderFor(Options.OutputPath);
  if (source->File() != nullptr) {
    ReadForm(kind, key.Value(), *source->File(), *output, read);
  } else {
    ReadFormFromStream(key.Value(), *source, *output, read);
  }
  output->Commit();
  return ExitStatus::Ok;
}

}  // namespace

Command AddDecryptCommand(CLI::App& Parent) {
  auto options = std::make_shared<DecryptOptions>();
  CLI::App* app = Parent.add_subcommand(
      "decrypt", "Decipher what encrypt wrote (bytes or a printable line); needs only the key");
  AddZavidizOptions(*app, options->Common);
  AddJobsOption(*app, options->Jobs, "decipher");
  return {app, [options] { return RunDecrypt(*options); }};
}

}  // namespace norvane::tool
