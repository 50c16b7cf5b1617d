// norvane decrypt: restores exactly the bytes that encrypt was given, from the byte form or
// from a printable line (told apart by their first bytes), through the library's codec,
// which makes every check the formats allow (the header, the size, the fill). A file's
// header is checked before the key is asked for; piped input is read only after it.
#include <memory>
#include <string>

#include "commands/commands.h"
#include "commands/form_files.h"
#include "commands/key_check.h"
#include "commands/mode_names.h"
#include "commands/zavidiz_options.h"
#include "io/input.h"
#include "io/output.h"
#include "io/spool.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "platform/platform.h"

namespace norvane::tool {
namespace {

struct DecryptOptions {
  ZavidizOptions Common;
  unsigned Jobs = 0;
  std::string ExpectSha1;
};

ExitStatus RunDecrypt(DecryptOptions& All) {
  ZavidizOptions& Options = All.Common;
  ResolveInPlace(Options);
  std::unique_ptr<Source> source = Source::Open(Options.InputPath);
  TextDigest digest(All.ExpectSha1);
  TFormKind kind = fkByteForm;
  if (source->File() != nullptr) {
    FormFacts facts;
    kind = ProbeForm(*source->File(), facts);
    // The only copy is not replaced by a text that nothing checks; asked before the key.
    RefuseUncheckedInPlace(source->Name(), facts, Options.InPlace, digest.Expected());
  }

  OutputOptions outputOptions;
  outputOptions.Binary = false;
  outputOptions.InPlace = Options.InPlace;
  outputOptions.Force = Options.Force;
  outputOptions.Source = source->File();
  std::unique_ptr<Output> output = Output::Open(Options.OutputPath, outputOptions);
  if (digest.Expected()) output->SetDigest(&digest);

  TZavidizCipher cipher;
  Secret key = ReadAndSetKey(cipher, Options, false);
  ReadOptions read;
  read.Quiet = Options.Quiet;
  read.DigestExpected = digest.Expected();
  read.Jobs = All.Jobs == 0 ? platform::CoreCount() : All.Jobs;
  read.SpoolFolder = SpoolFolderFor(Options.OutputPath);
  const FormFacts facts = ReadSource(kind, key.Value(), *source, ToOutput(*output), read);
  if (digest.Expected() && !digest.Matches()) {
    FailDigest(source->Name(), digest,
               output->IsFile() ? "nothing written"
                                : StreamOutcome(output->Sent(), "text", output->Name(),
                                                "they are not the expected text"));
  }
  // A line whose header lay beyond what the probe read is judged here, before the commit.
  RefuseUncheckedInPlace(source->Name(), facts, Options.InPlace, digest.Expected());
  output->Commit();
  return ExitStatus::Ok;
}

}  // namespace

Command MakeDecryptCommand() {
  auto options = std::make_shared<DecryptOptions>();
  auto table = std::make_unique<OptionTable>(
      "norvane decrypt",
      "Decipher what encrypt wrote (bytes or a printable line); needs only the key");
  AddZavidizOptions(*table, options->Common);
  AddJobsOption(*table, options->Jobs, "decipher");
  AddExpectSha1Option(*table, options->ExpectSha1,
                      "The SHA-1 of the plain text: anything else is refused and no file "
                      "replaced (lets --in-place take a text that has no fill bytes)");
  return {"decrypt", std::move(table), [options] { return RunDecrypt(*options); }};
}

}  // namespace norvane::tool
