/*
 * Binds the shared options to the fields of a ZavidizOptions, settles where in-place output goes,
 * and reads the key onto the cipher. The fields are filled when the command line is parsed, so
 * ResolveInPlace and ReadAndSetKey come after that.
 */
#include "commands/zavidiz_options.h"

#include "base/exit_status.h"
#include "io/input.h"
#include "io/output.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "options/option_table.h"
#include "platform/platform.h"

namespace norvane::tool {

// Mode, IvHex and Armor get no option here; they keep their defaults unless the command binds them
// itself.
void AddZavidizOptions(OptionTable& Command, ZavidizOptions& Options) {
  Command.Operand("FILE", Options.InputPath, "Input file (standard input when none or -)");
  Command.Text(
      "-o,--output", Options.OutputPath, "FILE",
      "Output file (standard output when -); an existing file is replaced, all or nothing");
  Command.Flag("--in-place", Options.InPlace, "Replace the input file (atomically)");
  Command.Flag("-f,--force", Options.Force,
               "Replace a target that is read-only or has other hard links");
  Command.Flag("-q,--quiet", Options.Quiet,
               "No progress bar and no warnings (also none about --key)");
  AddKeyOptions(Command, Options.Key);
}

void ResolveInPlace(ZavidizOptions& Options) {
  if (!Options.InPlace) return;
  // The default "-" counts as no -o. Since the path is overwritten below, a second call with
  // --in-place would fail here.
  if (Options.OutputPath != "-") Fail(ExitStatus::Usage, "--in-place and -o exclude each other");
  if (Options.InputPath == "-") Fail(ExitStatus::Usage, "--in-place needs an input file");
  Options.OutputPath = Options.InputPath;
}

KeyCheck ZavidizKeyCheck(TZavidizCipher& Cipher) {
  // The check holds a reference, so Cipher must outlive it. A key that passes stays set on the
  // cipher, and the library's exception becomes a usage error that gives the key's length.
  return [&Cipher](const std::string& Key) {
    try {
      Cipher.SetStringKey(Key);
    } catch (const Exception& e) {
      Fail(ExitStatus::Usage, "unusable key: the key must be 6 to 48 bytes; this one has " +
                                  std::to_string(Key.size()) + " (" + e.Message() + ")");
    }
  };
}

Secret ReadAndSetKey(TZavidizCipher& Cipher, ZavidizOptions& Options, bool Confirm) {
  // ReadKey takes these two settings from Options.Key, so they are copied before the call.
  Options.Key.InputIsStandardInput = Options.InputPath == "-";
  Options.Key.Quiet = Options.Quiet;
  return ReadKey(Options.Key, "key", Confirm, ZavidizKeyCheck(Cipher));
}

}  // namespace norvane::tool
