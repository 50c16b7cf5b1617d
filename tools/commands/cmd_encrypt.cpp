// norvane encrypt: a file in the package's own cipher, as the byte form (default) or as
// one printable line (--armor), both written as they are produced, in fixed memory. In
// CBC, CFB and OFB every run draws a new initialisation vector from the system's random
// source, unless --iv gives one.
#include <CLI/CLI.hpp>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>

#include "commands/commands.h"
#include "commands/hex.h"
#include "commands/zavidiz_options.h"
#include "io/armor.h"
#include "io/byte_form.h"
#include "io/byte_form_cipher.h"
#include "io/input.h"
#include "io/output.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "platform/os_random.h"
#include "terminal/progress.h"

namespace norvane::tool {
namespace {

using Sink = ByteSink;

std::string ChooseIv(const ZavidizOptions& Options, uint8_t Mode) {
  if (!Options.IvHex.empty()) {
    if (!IsChained(Mode)) Fail(ExitStatus::Usage, "--iv: ECB mode uses no vector");
    auto iv = FromHex(Options.IvHex);
    if (!iv || iv->size() != 8) Fail(ExitStatus::Usage, "--iv: expected 16 hex digits (8 bytes)");
    if (*iv == std::string(8, '\0')) {
      Fail(ExitStatus::Usage, "--iv: the vector must not be all zero (that means 'not set')");
    }
    return *iv;
  }
  std::string iv(8, '\0');
  if (!IsChained(Mode)) return iv;
  do {
    OsRandomBytes(iv.data(), iv.size());
  } while (iv == std::string(8, '\0'));
  return iv;
}

// The byte form of In, handed to Out in order: the header, the enciphered blocks, the vector.
void EncipherByteForm(TZavidizCipher& Cipher, const std::string& Key, Input& In, const Sink& Out,
                      bool Quiet) {
  const int64_t length = In.Size();
  uint8_t header[kHeaderSize];
  StoreHeader(header, static_cast<int32_t>(length), Cipher.CipherMode);
  Out(header, sizeof header);
  if (length == 0) return;  // the header alone: there is no block to encipher

  Progress progress(length, Quiet);
  EncipherData(Cipher, Key, In, length, Out, progress);
  progress.Finish();
}

ExitStatus RunEncrypt(ZavidizOptions& Options) {
  ResolveInPlace(Options);
  TCipherMode mode = ModeFromName(Options.Mode);
  std::string iv = ChooseIv(Options, mode);
  const int64_t limit = Options.Armor ? kMaxArmorText : kMaxByteFormText;
  const std::string tooLarge = ": too large: the " +
                               std::string(Options.Armor ? "printable line" : "byte form") +
                               " holds texts of at most " + std::to_string(limit) + " bytes";
  SpoolOptions spool;
  spool.Folder = OutputFolder(Options.OutputPath);
  spool.Limit = limit;
  spool.TooLarge = tooLarge;
  std::unique_ptr<Input> input = OpenInput(Options.InputPath, spool);
  if (input->Size() > limit) Fail(ExitStatus::Usage, QuoteInputName(*input) + tooLarge);
  TZavidizCipher cipher;
  Secret key = ReadAndSetKey(cipher, Options, true);
  cipher.CipherMode = mode;
  cipher.InitVect = LoadDataBlock(iv.data());

  OutputOptions outputOptions;
  outputOptions.Binary = !Options.Armor;
  outputOptions.InPlace = Options.InPlace;
  outputOptions.Force = Options.Force;
  outputOptions.Source = input.get();
  std::unique_ptr<Output> output = Output::Open(Options.OutputPath, outputOptions);
  if (Options.Armor) {
    ArmorEncoder armor(*output, ByteFormSize(input->Size(), mode));
    EncipherByteForm(
        cipher, key.Value(), *input,
        [&armor](const uint8_t* Data, size_t Count) { armor.Write(Data, Count); }, Options.Quiet);
    armor.Finish();
  } else {
    EncipherByteForm(
        cipher, key.Value(), *input,
        [&output](const uint8_t* Data, size_t Count) { output->Write(Data, Count); },
        Options.Quiet);
  }
  output->Commit();
  return ExitStatus::Ok;
}

}  // namespace

Command AddEncryptCommand(CLI::App& Parent) {
  auto options = std::make_shared<ZavidizOptions>();
  CLI::App* app = Parent.add_subcommand("encrypt", "Encipher a file with the package's own cipher");
  AddZavidizOptions(*app, *options);
  app->add_option("--mode", options->Mode, "Mode of operation: ecb, cbc, cfb or ofb (default cbc)")
      ->check(CLI::IsMember({"ecb", "cbc", "cfb", "ofb"}));
  app->add_option("--iv", options->IvHex,
                  "Initialisation vector, 16 hex digits, not all zero (default: a new random "
                  "one for every run)")
      ->type_name("HEX");
  app->add_flag("-a,--armor", options->Armor, "Write one printable line instead of bytes");
  return {app, [options] { return RunEncrypt(*options); }};
}

}  // namespace norvane::tool
