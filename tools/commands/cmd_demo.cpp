// norvane demo: the package at work without any preparation. It enciphers a sample text to
// one printable line, deciphers the line again and hashes the text with SHA-1, printing
// each step.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "base/hex.h"
#include "commands/commands.h"
#include "commands/mode_names.h"
#include "commands/zavidiz_options.h"
#include "norvane/components/dcp_sha1.h"
#include "norvane/core/data_block.h"
#include "norvane/frontend/file_format.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "platform/os_random.h"
#include "terminal/key_input.h"

namespace norvane::tool {
namespace {

constexpr const char* kSampleText = "The quick brown fox jumps over the lazy dog.";
// A public key for the demonstration only; --key-file or NORVANE_KEY replace it.
constexpr const char* kSampleKey = "norvane-sample-key";

// The defaults let the demo run with no arguments at all.
struct DemoOptions {
  std::string Text = kSampleText;
  std::string Mode = "cbc";
  KeyOptions Key;
};

// The 20-byte digest becomes 40 lower-case hex digits.
std::string Sha1Hex(const std::string& Text) {
  TDCP_sha1 hash;
  hash.Init();
  hash.UpdateStr(Text);
  unsigned char digest[20];
  hash.Final(digest);
  return ToHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// One cipher object serves the whole round trip. Its mode and vector must be set before
// CipherString, which is given only the text and the key; the result of the comparison after
// deciphering decides the exit status.
ExitStatus RunDemo(DemoOptions& Options) {
  if (Options.Text.empty()) Fail(ExitStatus::Usage, "--text: the demo needs a text to encipher");
  // Decides between the user's key and the sample one without prompting, so a plain run never
  // stops to ask.
  bool ownKey = KeyGivenWithoutPrompt(Options.Key);
  TZavidizCipher cipher;
  Secret key =
      ownKey ? ReadKey(Options.Key, "key", false, ZavidizKeyCheck(cipher)) : Secret(kSampleKey);
  // The sample key does not go through ReadKey and its key check, so it is set on the cipher here.
  if (!ownKey) cipher.SetStringKey(key.Value());
  TCipherMode mode = ModeOfName(Options.Mode);
  // ECB keeps these eight zero bytes. A chained mode draws at least once, and draws again if the
  // result is all zeros.
  std::string iv(8, '\0');
  if (IsChainedMode(mode)) {
    do {
      OsRandomBytes(iv.data(), iv.size());
    } while (iv == std::string(8, '\0'));
  }
  cipher.CipherMode = mode;
  cipher.InitVect = LoadDataBlock(iv.data());

  std::cout << "norvane demo: the package's own cipher and SHA-1, step by step\n\n";
  std::cout << "1. The text (" << Options.Text.size() << " bytes):\n   " << Options.Text << "\n";
  if (ownKey) {
    std::cout << "2. The key: yours (" << key.Value().size() << " characters, not shown)\n";
  } else {
    std::cout << "2. The key: the public sample key \"" << kSampleKey
              << "\" (use your own with --key-file FILE or NORVANE_KEY)\n";
  }
  std::cout << "3. The mode: " << ModeName(mode);
  if (IsChainedMode(mode)) {
    std::cout << ", with an initialisation vector from the system's random source: " << ToHex(iv)
              << "\n   (so the line below changes from run to run)";
  }
  std::cout << "\n";

  std::string line = cipher.CipherString(Options.Text, key.Value());
  std::cout << "4. Enciphered to one printable line (TZavidizCipher::CipherString):\n   " << line
            << "\n";

  // With the mode reset, the name printed in step 5 shows what DecipherString found in the line,
  // not what was left over from enciphering.
  cipher.CipherMode = cmECB;  // DecipherString takes the mode from the line
  std::string back = cipher.DecipherString(line, key.Value(), true);
  size_t length = Options.Text.size();
  // Rounds up to whole blocks. With 8-byte blocks the 44-byte sample fills to 48, so back should
  // hold 49 bytes: the text, 4 fill bytes and the final zero byte.
  const size_t filled = (length + FormBlockSize - 1) / FormBlockSize * FormBlockSize;
  // Three tests together: the exact length, the text at the front, and nothing but zero bytes
  // behind it. The search starts at length, so zero bytes inside the text itself do no harm.
  bool same = back.size() == filled + 1 && back.compare(0, length, Options.Text) == 0 &&
              back.find_first_not_of('\0', length) == std::string::npos;
  std::cout << "5. Deciphered again with the key alone (TZavidizCipher::DecipherString, mode "
            << ModeName(cipher.CipherMode) << " read from the line):\n   " << back.substr(0, length)
            << "\n   " << back.size() << " bytes: the text, " << back.size() - length - 1
            << " fill bytes of zero and one byte of code 0; "
            << (same ? "the round trip restores the text" : "THE ROUND TRIP FAILED") << "\n";

  std::cout << "6. SHA-1 of the text (TDCP_sha1):\n   " << Sha1Hex(Options.Text) << "\n";
  return same ? ExitStatus::Ok : ExitStatus::Failure;
}

}  // namespace

// Parsing writes into the shared options, and the lambda holds them until the command runs.
Command MakeDemoCommand() {
  auto options = std::make_shared<DemoOptions>();
  auto table = std::make_unique<OptionTable>(
      "norvane demo",
      "Encipher a sample text to a printable line, decipher it and hash it, step by step");
  table->Text("--text", options->Text, "TEXT", "The text to use instead of the sample");
  AddModeOption(*table, options->Mode);
  AddKeyOptions(*table, options->Key);
  return {"demo", std::move(table), [options] { return RunDemo(*options); }};
}

}  // namespace norvane::tool
