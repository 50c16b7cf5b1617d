// norvane encrypt: a file in the package's own cipher, as the byte form (default) or as
// one printable line (--armor), written by the library's codec as it is produced, in fixed
// memory. In CBC, CFB and OFB every run draws a new initialisation vector from the
// system's random source, unless --iv gives one. Everything that can fail without the key
// is checked before it is asked for; piped input is read only after that.
#include <memory>

#include "base/hex.h"
#include "commands/commands.h"
#include "commands/form_files.h"
#include "commands/mode_names.h"
#include "commands/zavidiz_options.h"
#include "io/input.h"
#include "io/output.h"
#include "io/spool.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "platform/os_random.h"
#include "platform/platform.h"

namespace norvane::tool {
namespace {

struct EncryptOptions {
  ZavidizOptions Common;
  unsigned Jobs = 0;
  const Option* Output = nullptr;
  bool IvGiven = false;  // --iv, also an empty one
};

TDataBlock ChooseIv(const ZavidizOptions& Options, bool Given, TCipherMode Mode) {
  uint8_t iv[FormIvSize] = {};
  const std::string zero(FormIvSize, '\0');
  if (Given) {
    if (!IsChainedMode(Mode)) Fail(ExitStatus::Usage, "--iv: ECB mode uses no vector");
    auto given = FromHex(Options.IvHex);
    if (!given || given->size() != FormIvSize) {
      Fail(ExitStatus::Usage, "--iv: expected 16 hex digits (8 bytes)");
    }
    if (*given == zero) {
      Fail(ExitStatus::Usage, "--iv: the vector must not be all zero (that means 'not set')");
    }
    std::copy(given->begin(), given->end(), iv);
    return LoadDataBlock(iv);
  }
  if (!IsChainedMode(Mode)) return LoadDataBlock(iv);
  do {
    OsRandomBytes(iv, sizeof iv);
  } while (std::string(reinterpret_cast<const char*>(iv), sizeof iv) == zero);
  return LoadDataBlock(iv);
}

ExitStatus RunEncrypt(EncryptOptions& All) {
  ZavidizOptions& Options = All.Common;
  ResolveInPlace(Options);
  const TCipherMode mode = ModeOfName(Options.Mode);
  const TDataBlock iv = ChooseIv(Options, All.IvGiven, mode);
  const TFormKind kind = Options.Armor ? fkLine : fkByteForm;
  const int64_t limit = Options.Armor ? MaxLineText : MaxByteFormText;
  const std::string tooLarge = ": too large: the " +
                               std::string(Options.Armor ? "printable line" : "byte form") +
                               " holds texts of at most " + std::to_string(limit) + " bytes";

  // Without the key: the input (its existence and size), the target (its folder, a
  // terminal for binary output); only then the key, and only then piped input is read.
  std::unique_ptr<Source> source = Source::Open(Options.InputPath);
  if (source->File() != nullptr && source->File()->Size() > limit) {
    Fail(ExitStatus::Usage, source->Name() + tooLarge);
  }
  OutputOptions outputOptions;
  // An explicit "-o -" writes binary output to a terminal too, as the user asked for it.
  outputOptions.Binary = !Options.Armor && All.Output->Count() == 0;
  outputOptions.InPlace = Options.InPlace;
  outputOptions.Force = Options.Force;
  outputOptions.Source = source->File();
  std::unique_ptr<Output> output = Output::Open(Options.OutputPath, outputOptions);

  TZavidizCipher cipher;
  Secret key = ReadAndSetKey(cipher, Options, true);
  std::unique_ptr<Input> input =
      source->TakeFile(SpoolFolderFor(Options.OutputPath), limit, tooLarge);
  const unsigned jobs = All.Jobs == 0 ? platform::CoreCount() : All.Jobs;
  WriteForm(kind, key.Value(), mode, iv, *input, *output, Options.Quiet, jobs);
  output->Commit();
  return ExitStatus::Ok;
}

}  // namespace

Command MakeEncryptCommand() {
  auto options = std::make_shared<EncryptOptions>();
  auto table = std::make_unique<OptionTable>("norvane encrypt",
                                             "Encipher a file with the package's own cipher");
  AddZavidizOptions(*table, options->Common);
  options->Output = table->Find("output");
  AddModeOption(*table, options->Common.Mode);
  AddIvOption(*table, options->Common.IvHex,
              "Initialisation vector, 16 hex digits, not all zero (default: a new random one "
              "for every run)");
  table->Flag("-a,--armor", options->Common.Armor, "Write one printable line instead of bytes");
  AddJobsOption(*table, options->Jobs, "encipher");
  const Option* iv = table->Find("iv");
  return {"encrypt", std::move(table), [options, iv] {
            options->IvGiven = iv->Count() > 0;
            return RunEncrypt(*options);
          }};
}

}  // namespace norvane::tool
