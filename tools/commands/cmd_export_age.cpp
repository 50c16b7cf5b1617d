// norvane export-age: a legacy file (the byte form or a printable line) deciphered with its
// key and written as an age file (age-encryption.org/v1) for X25519 recipients or a
// passphrase, which the age client reads and which, unlike the legacy formats, detects
// tampering. Streaming in fixed memory; the output is written all or nothing, as by encrypt.
// The age format is written by the norvane_age library, which the Windows builds lack: there
// the command only says so.
#include <memory>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "commands/commands.h"
#include "commands/export_age_recipients.h"
#include "commands/key_check.h"
#include "commands/mode_names.h"
#include "commands/zavidiz_options.h"

#if NORVANE_TOOL_HAVE_AGE
#include <cstdlib>
#include <exception>
#include <iostream>

#include "commands/form_files.h"
#include "io/input.h"
#include "io/output.h"
#include "io/spool.h"
#include "norvane/age/norvane_age.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "platform/platform.h"
#include "terminal/progress.h"
#endif

namespace norvane::tool {
namespace {

struct ExportOptions {
  ZavidizOptions Legacy;
  AgeOptions Age;
  unsigned Jobs = 0;  // -j: threads for the byte form's pieces (0: every core)
};

#if NORVANE_TOOL_HAVE_AGE

constexpr int kMaxWorkFactor = NV_AGE_SCRYPT_MAX_LOG2;

// The age writer of norvane_age, destroyed (and wiped) with this object.
class AgeWriter {
 public:
  AgeWriter() {
    if (nv_age_writer_create(&FWriter) != NV_AGE_OK) Failed();
  }
  ~AgeWriter() { nv_age_writer_destroy(FWriter); }
  AgeWriter(const AgeWriter&) = delete;
  AgeWriter& operator=(const AgeWriter&) = delete;

  void AddRecipient(const std::string& Recipient) {
    Check(nv_age_writer_add_recipient(FWriter, Recipient.data(), Recipient.size()));
  }
  void SetPassphrase(const std::string& Passphrase, int WorkFactor) {
    Check(nv_age_writer_set_passphrase(FWriter, reinterpret_cast<const uint8_t*>(Passphrase.data()),
                                       Passphrase.size(), WorkFactor));
  }
  void SetArmor(bool Armor) { Check(nv_age_writer_set_armor(FWriter, Armor ? 1 : 0)); }
  void Start(Output& Out) {
    FOut = &Out;
    Check(nv_age_writer_start(FWriter, &AgeWriter::Write, this));
  }
  void Write(const uint8_t* Data, size_t Count) {
    Check(nv_age_writer_write(FWriter, Data, Count));
  }
  void Finish() { Check(nv_age_writer_finish(FWriter)); }

 private:
  // The library's output callback: a failure of the output is kept and raised again after
  // the library has returned (no exception crosses it).
  static int Write(void* Context, const uint8_t* Data, size_t Count) {
    auto* self = static_cast<AgeWriter*>(Context);
    try {
      self->FOut->Write(Data, Count);
      return 0;
    } catch (...) {
      self->FOutputError = std::current_exception();
      return 1;
    }
  }
  void Check(int Status) {
    if (Status == NV_AGE_OK) return;
    if (FOutputError) std::rethrow_exception(FOutputError);
    Failed();
  }
  [[noreturn]] static void Failed() {
    Fail(ExitStatus::Failure, std::string("age: ") + nv_age_last_error_message());
  }

  nv_age_writer* FWriter = nullptr;
  Output* FOut = nullptr;
  std::exception_ptr FOutputError;
};

// The usage checks of the age options, before anything is read.
void CheckAgeOptions(const AgeOptions& Options) {
  const bool recipients = !Options.Recipients.empty() || !Options.RecipientFiles.empty();
  if (recipients && Options.Passphrase) {
    Fail(ExitStatus::Usage,
         "-p excludes -r and -R (age allows no other recipient beside a passphrase)");
  }
  if (!recipients && !Options.Passphrase) {
    Fail(ExitStatus::Usage,
         "no recipient: give -r RECIPIENT, -R FILE or -p (age-keygen makes a key pair)");
  }
  if (!Options.Passphrase && (!Options.PassphraseFile.empty() || Options.WorkFactor != 0)) {
    Fail(ExitStatus::Usage, "--passphrase-file and --work-factor need -p");
  }
}

ExitStatus RunExportAge(ExportOptions& Options) {
  ResolveInPlace(Options.Legacy);
  CheckAgeOptions(Options.Age);
  CheckStandardInputUses(Options.Age, Options.Legacy.InputPath,
                         Options.Legacy.Key.HaveKeyFile ? Options.Legacy.Key.KeyFile : "");
  const std::vector<std::string> recipients = ReadRecipients(Options.Age);

  // Everything that needs no key is checked first, in decrypt's order: the input and its
  // header, the in-place rule, the target, a passphrase file.
  std::unique_ptr<Source> source = Source::Open(Options.Legacy.InputPath);
  TextDigest digest(Options.Age.ExpectSha1);
  TFormKind kind = fkByteForm;
  if (source->File() != nullptr) {
    FormFacts facts;
    kind = ProbeForm(*source->File(), facts);
    RefuseUncheckedInPlace(source->Name(), facts, Options.Legacy.InPlace, digest.Expected());
  }
  OutputOptions outputOptions;
  outputOptions.Binary = !Options.Age.Armor;
  outputOptions.InPlace = Options.Legacy.InPlace;
  outputOptions.Force = Options.Legacy.Force;
  outputOptions.Source = source->File();
  std::unique_ptr<Output> output = Output::Open(Options.Legacy.OutputPath, outputOptions);
  Secret passphrase;
  // A passphrase that is not typed (a file, the environment) is read before the key; one
  // typed at the terminal is asked after it.
  const bool passphraseFirst =
      Options.Age.Passphrase &&
      (!Options.Age.PassphraseFile.empty() || std::getenv("NORVANE_AGE_PASSPHRASE") != nullptr);
  if (passphraseFirst) passphrase = ReadPassphrase(Options.Age);

  TZavidizCipher cipher;
  Secret key = ReadAndSetKey(cipher, Options.Legacy, false);
  AgeWriter writer;
  if (Options.Age.Passphrase) {
    if (!passphraseFirst) passphrase = ReadPassphrase(Options.Age);
    writer.SetPassphrase(passphrase.Value(), Options.Age.WorkFactor);
  }
  for (const std::string& r : recipients) writer.AddRecipient(r);
  writer.SetArmor(Options.Age.Armor);
  writer.Start(*output);

  ReadOptions read;
  read.Quiet = Options.Legacy.Quiet;
  read.DigestExpected = digest.Expected();
  read.Jobs = Options.Jobs == 0 ? platform::CoreCount() : Options.Jobs;
  read.SpoolFolder = SpoolFolderFor(Options.Legacy.OutputPath);
  const FormFacts facts = ReadSource(
      kind, key.Value(), *source,
      [&](const uint8_t* Data, size_t Count) {
        digest.Update(Data, Count);
        writer.Write(Data, Count);
      },
      read);
  // The last chunk is written only now: whatever went out before is a file that every age
  // client refuses.
  if (digest.Expected() && !digest.Matches()) {
    FailDigest(source->Name(), digest,
               output->IsFile() ? "nothing written"
                                : StreamOutcome(output->Sent(), "age data", output->Name(),
                                                "their last chunk is missing, so age refuses "
                                                "them"));
  }
  // A line whose header lay beyond what the probe read is judged here, before the commit.
  RefuseUncheckedInPlace(source->Name(), facts, Options.Legacy.InPlace, digest.Expected());
  writer.Finish();
  output->Commit();
  return ExitStatus::Ok;
}

#else

#ifndef NORVANE_TOOL_AGE_MISSING
#define NORVANE_TOOL_AGE_MISSING "it was built without the age writer"
#endif

// The age writer's limit, for the same command line as where it is built.
constexpr int kMaxWorkFactor = 22;

ExitStatus RunExportAge(ExportOptions&) {
  Fail(ExitStatus::Unavailable,
       std::string("export-age is not available in this build: ") + NORVANE_TOOL_AGE_MISSING +
           "; export with a build that has it (Linux with OpenSSL): age reads the files on "
           "every system");
}

#endif

// The work factor, read in decimal only, as the archive conversion reads it: leading zeros
// are dropped ("010" is 10, not the octal 8), and "0x10" or a sign is refused; then it must
// be in 1 to kMaxWorkFactor.
std::string WorkFactorFromText(const std::string& Name, const std::string& Text, int& Factor) {
  if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos) {
    return Name + ": a decimal number is required, not '" + Text + "'";
  }
  const size_t first = Text.find_first_not_of('0');
  const std::string digits = first == std::string::npos ? "0" : Text.substr(first);
  // Past the limit by digits alone, so that no figure overflows.
  if (digits.size() > 2 || std::stoi(digits) < 1 || std::stoi(digits) > kMaxWorkFactor) {
    return Name + ": Value " + digits + " not in range 1 to " + std::to_string(kMaxWorkFactor);
  }
  Factor = std::stoi(digits);
  return "";
}

}  // namespace

Command MakeExportAgeCommand() {
  auto options = std::make_shared<ExportOptions>();
  auto table = std::make_unique<OptionTable>(
      "norvane export-age",
      "Convert a file of encrypt (either form) into an age file for recipients or a passphrase");
  AddZavidizOptions(*table, options->Legacy);
  AddJobsOption(*table, options->Jobs, "decipher");
  AgeOptions& age = options->Age;
  table->List("-r,--recipient", age.Recipients, "RECIPIENT",
              "An age recipient (age1..., from age-keygen); repeatable");
  table->List("-R,--recipients-file", age.RecipientFiles, "FILE",
              "A file of age recipients, one per line ('#' comments); repeatable");
  table->Flag("-p,--passphrase", age.Passphrase,
              "For a passphrase instead (asked twice on the terminal, or from "
              "--passphrase-file or NORVANE_AGE_PASSPHRASE)");
  table->Text("--passphrase-file", age.PassphraseFile, "FILE",
              "Read the passphrase from FILE: its first line (a second line is refused)");
  table
      ->Call("--work-factor", "N",
             "scrypt work factor for -p, as a power of two (1 to 22; default 18, as age)",
             [](const std::string&) {})
      .Check([&age](const std::string& Name, std::string& Value) {
        return WorkFactorFromText(Name, Value, age.WorkFactor);
      });
  table->Flag("-a,--armor", age.Armor, "Write age's PEM armor (text) instead of binary");
  AddExpectSha1Option(*table, age.ExpectSha1,
                      "The SHA-1 of the plain text: anything else is refused and nothing written");
  return {"export-age", std::move(table), [options] { return RunExportAge(*options); }};
}

}  // namespace norvane::tool
