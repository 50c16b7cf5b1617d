// norvane blowfish encrypt|decrypt: a file through the Blowfish component in ECB, CBC or
// 8-bit CFB, keyed by --key-hex or by a passphrase hashed with SHA-1. The output has the
// input's length (ECB needs whole 8-byte blocks) and carries no header and no vector.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/hex.h"
#include "base/secret.h"
#include "commands/commands.h"
#include "commands/mode_names.h"
#include "io/input.h"
#include "io/output.h"
#include "norvane/components/dcp_blowfish.h"
#include "norvane/components/dcp_sha1.h"
#include "terminal/key_input.h"
#include "terminal/progress.h"

namespace norvane::tool {
namespace {

constexpr size_t kChunk = 64 * 1024;  // a multiple of the block size

// Filled by the option table, then adjusted during the run: the hex key is wiped once decoded, and
// in-place mode overwrites OutputPath.
struct BlowfishOptions {
  std::string Action;
  std::string InputPath = "-";
  std::string OutputPath = "-";
  std::string Mode = "cbc";
  Secret KeyHex;
  // Kept apart from KeyHex so that an empty --key-hex still counts as given and is refused for its
  // length, instead of falling through to the passphrase.
  bool HaveKeyHex = false;
  std::string IvHex;
  bool InPlace = false;
  bool Force = false;
  bool Quiet = false;
  KeyOptions Key;
};

// Keys Cipher from --key-hex, or from a passphrase through SHA-1 as InitStr does; with an
// explicit vector in both cases when Iv holds one.
void KeyCipher(TDCP_blowfish& Cipher, BlowfishOptions& Options, const std::string* Iv) {
  // Null when no vector was given; both key paths pass that on or branch on it.
  const void* vector = Iv != nullptr ? Iv->data() : nullptr;
  if (Options.HaveKeyHex) {
    if (!Options.Quiet) {
      std::cerr << "norvane: warning: a key given with --key-hex is visible to other users of "
                   "this machine\n";
    }
    // A reference into Options.KeyHex, not a copy: both tests and the decoding must be done before
    // the Wipe below empties it. Wiping ahead of the error exits also clears a rejected key.
    const std::string& hex = Options.KeyHex.Value();
    const bool digits = std::all_of(hex.begin(), hex.end(), [](char C) {
      return std::isxdigit(static_cast<unsigned char>(C)) != 0;
    });
    const bool odd = hex.size() % 2 != 0;
    auto bytes = digits && !odd ? FromHex(hex) : std::nullopt;
    Options.KeyHex.Wipe();
    if (!digits) Fail(ExitStatus::Usage, "--key-hex: not a hex string");
    if (odd) Fail(ExitStatus::Usage, "--key-hex: an odd number of hex digits (2 for each byte)");
    // Fail does not return, so bytes holds a value here: an even count of hex digits is exactly
    // what FromHex accepts. An empty string passes both tests as zero bytes and is stopped by the
    // size check.
    Secret key(std::move(*bytes));
    size_t size = key.Value().size();
    if (size < 1 || size > 56) {
      Fail(ExitStatus::Usage, "--key-hex: a Blowfish key has 8 to 448 bits (2 to 112 hex digits)");
    }
    // Init counts the key in bits: 32 hex digits are 16 bytes, so 128; the longest key, 112
    // digits, gives 56 bytes and 448.
    Cipher.Init(key.Value().data(), static_cast<int32_t>(size * 8), vector);
    return;
  }
  // When the data itself comes from standard input, the key reader has to know before it looks for
  // a passphrase.
  Options.Key.InputIsStandardInput = Options.InputPath == "-";
  Options.Key.Quiet = Options.Quiet;
  Secret passphrase = ReadKey(Options.Key, "passphrase", Options.Action == "encrypt", nullptr);
  if (vector == nullptr) {
    Cipher.InitStr(passphrase.Value());
    return;
  }
  // InitStr is given no vector, so with --iv the passphrase is hashed here and the 20-byte digest
  // goes in as a 160-bit key next to the vector. The same passphrase thus yields the same key with
  // or without --iv.
  TDCP_sha1 hash;
  hash.Init();
  hash.UpdateStr(passphrase.Value());
  unsigned char digest[20];
  hash.Final(digest);
  Cipher.Init(digest, 160, vector);
  WipeBytes(digest, sizeof digest);
}

// Works in place on one chunk. Chained modes get no vector here, only the one set when Cipher was
// keyed, so chunks must come in file order through the same object. The ECB loop takes whole
// blocks only and would leave a shorter tail unchanged; RunBlowfish refuses such lengths
// beforehand, and a full chunk is 65536 / 8 = 8192 blocks. Any mode name other than ecb and cbc is
// handled as cfb8, which relies on the check on --mode.
void Transform(TDCP_blowfish& Cipher, const std::string& Mode, bool Encrypt, unsigned char* Data,
               size_t Count) {
  int32_t size = static_cast<int32_t>(Count);
  if (Mode == "ecb") {
    for (size_t i = 0; i + 8 <= Count; i += 8) {
      if (Encrypt) {
        Cipher.EncryptECB(Data + i, Data + i);
      } else {
        Cipher.DecryptECB(Data + i, Data + i);
      }
    }
  } else if (Mode == "cbc") {
    if (Encrypt) {
      Cipher.EncryptCBC(Data, Data, size);
    } else {
      Cipher.DecryptCBC(Data, Data, size);
    }
  } else if (Encrypt) {
    Cipher.EncryptCFB(Data, Data, size);
  } else {
    Cipher.DecryptCFB(Data, Data, size);
  }
}

// Settles option conflicts first, then opens the input, then reads the key, and opens the output
// only after that, so a bad option, an unreadable input or a refused key ends the run before the
// target is touched.
ExitStatus RunBlowfish(BlowfishOptions& Options) {
  bool encrypt = Options.Action == "encrypt";
  std::optional<std::string> iv;
  // An empty IvHex stands for no --iv; iv then stays unset and KeyCipher gets a null pointer.
  if (!Options.IvHex.empty()) {
    iv = FromHex(Options.IvHex);
    if (!iv || iv->size() != 8) Fail(ExitStatus::Usage, "--iv: expected 16 hex digits (8 bytes)");
    if (Options.Mode == "ecb") Fail(ExitStatus::Usage, "--iv: ECB mode uses no vector");
  }
  // An option on the command line wins over NORVANE_KEY; two of them are a usage error.
  if (Options.HaveKeyHex && KeyGivenOnCommandLine(Options.Key)) {
    Fail(ExitStatus::Usage, "--key-hex and a passphrase (--key-file, --key) exclude each other");
  }
  if (Options.InPlace) {
    if (Options.OutputPath != "-") Fail(ExitStatus::Usage, "--in-place and -o exclude each other");
    if (Options.InputPath == "-") Fail(ExitStatus::Usage, "--in-place needs an input file");
    Options.OutputPath = Options.InputPath;
  }

  std::unique_ptr<Input> input = OpenInput(Options.InputPath);
  int64_t total = input->Size();
  // A length of 20 leaves 4 bytes over and is refused: as a usage error when encrypting, as bad
  // input when decrypting. An empty input passes, skips the loop below and still reaches Commit.
  if (Options.Mode == "ecb" && total % 8 != 0) {
    Fail(encrypt ? ExitStatus::Usage : ExitStatus::BadInput,
         NameForMessage(input->Name()) + ": ECB mode needs a length that is a multiple of 8 bytes");
  }
  TDCP_blowfish cipher;
  KeyCipher(cipher, Options, iv ? &*iv : nullptr);
  // Asked only when encrypting in a chained mode; ECB has no vector to warn about.
  if (encrypt && !iv && Options.Mode != "ecb" && !Options.Quiet) {
    std::cerr << "norvane: warning: no --iv given: the vector is derived from the key, so "
                 "equal data under the same key gives equal output\n";
  }

  OutputOptions outputOptions;
  outputOptions.InPlace = Options.InPlace;
  outputOptions.Force = Options.Force;
  // The input is still being read after the output is opened, even when both are the same file, so
  // the target must keep its old bytes until Commit.
  outputOptions.Source = input.get();
  std::unique_ptr<Output> output = Output::Open(Options.OutputPath, outputOptions);
  Progress progress(total, Options.Quiet);
  std::vector<unsigned char> chunk(kChunk);
  for (int64_t done = 0; done < total;) {
    // The last chunk is what remains: 100000 bytes go as 65536 and 34464.
    size_t count = static_cast<size_t>(std::min<int64_t>(kChunk, total - done));
    input->ReadAt(done, chunk.data(), count);
    Transform(cipher, Options.Mode, encrypt, chunk.data(), count);
    output->Write(chunk.data(), count);
    done += static_cast<int64_t>(count);
    progress.Update(done);
  }
  WipeBytes(chunk.data(), chunk.size());
  progress.Finish();
  // Comes last, so an error thrown while reading, enciphering or writing leaves the function
  // without committing.
  output->Commit();
  return ExitStatus::Ok;
}

}  // namespace

// The table fills the fields of options while parsing and the lambda reads them later; its copy of
// the shared pointer keeps them alive after this function returns.
Command MakeBlowfishCommand() {
  auto options = std::make_shared<BlowfishOptions>();
  auto table = std::make_unique<OptionTable>(
      "norvane blowfish",
      "Encipher or decipher a file with Blowfish (raw output of the same length)");
  table->Operand("ACTION", options->Action, "encrypt or decrypt")
      .Required()
      .Check(OneOf({"encrypt", "decrypt"}));
  table->Operand("FILE", options->InputPath, "Input file (standard input when none or -)");
  table->Text("-o,--output", options->OutputPath, "FILE",
              "Output file (standard output when -); an existing file is replaced, all or nothing");
  table->Text("--mode", options->Mode, "MODE", "Mode of operation: ecb, cbc or cfb8 (default cbc)")
      .Check(OneOf({"ecb", "cbc", "cfb8"}));
  table->SecretText("--key-hex", options->KeyHex, options->HaveKeyHex, "HEX",
                    "The key as 2 to 112 hex digits (8 to 448 bits); otherwise a passphrase is "
                    "hashed with SHA-1 into a 160-bit key");
  AddIvOption(*table, options->IvHex,
              "Initialisation vector, 16 hex digits (default: derived from the key)");
  table->Flag("--in-place", options->InPlace, "Replace the input file (atomically)");
  table->Flag("-f,--force", options->Force,
              "Replace a target that is read-only or has other hard links");
  table->Flag("-q,--quiet", options->Quiet,
              "No progress bar and no warnings (about the vector, --key or --key-hex)");
  AddKeyOptions(*table, options->Key);
  return {"blowfish", std::move(table), [options] { return RunBlowfish(*options); }};
}

}  // namespace norvane::tool
