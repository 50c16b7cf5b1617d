/*
 * Obtains a key from one source and hands it back as a Secret. AddKeyOptions ties the command line
 * to a KeyOptions, which must outlive the parsing because a callback keeps a reference to it;
 * ReadKey then takes the first source present. The file, option and environment branches meet at
 * one Check call, while PromptKey runs Check itself. Every failure goes through Fail, and the code
 * behind it relies on Fail not returning.
 */
#include "terminal/key_input.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "base/exit_status.h"
#include "options/option_table.h"
#include "platform/platform.h"
#include "terminal/read_secret.h"

namespace norvane::tool {
namespace {

constexpr size_t kMaxKeyFileSize = 64 * 1024;
constexpr size_t kMaxTypedKey = 1023;

// One final LF or CRLF; a CR without an LF behind it is part of the key.
void StripLineEnd(std::string& Text) {
  // "k\r\n" becomes "k", "k\n\n" becomes "k\n", and "k\r" stays as it is.
  if (Text.empty() || Text.back() != '\n') return;
  Text.pop_back();
  if (!Text.empty() && Text.back() == '\r') Text.pop_back();
}

Secret ReadKeyFile(const std::string& Path) {
  int error = 0;
  // Standard input is read through a duplicate, so that the ScopedFd below never owns descriptor 0
  // itself.
  int fd = Path == "-" ? platform::DuplicateFd(0, error) : platform::OpenRead(Path, error);
  const std::string name = Path == "-" ? "standard input" : platform::QuoteName(Path);
  if (fd < 0) Fail(ExitStatus::IoError, name + ": " + platform::ErrorText(error));
  platform::ScopedFd closer(fd);
  Secret key;
  std::string& text = key.Mutable();
  // The limit counts the line break too: 65536 bytes of key followed by a line feed are refused.
  ReadSecretFd(fd, name, kMaxKeyFileSize, "key file", text);
  StripLineEnd(text);
  // Tested after the stripping, so a file that holds just a line break counts as empty.
  if (text.empty()) Fail(ExitStatus::Usage, name + ": key file is empty");
  return key;
}

Secret PromptKey(const char* What, bool Confirm, const KeyCheck& Check) {
  std::unique_ptr<platform::Terminal> tty = platform::Terminal::OpenControlling();
  if (!tty) {
    Fail(ExitStatus::Usage, std::string("no ") + What +
                                " given and no terminal to ask for it: use --key-file FILE "
                                "or NORVANE_KEY");
  }
  std::string name(What);
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  Secret first;
  // Room for the longest key up front: a string that had to grow would leave an unwiped copy in
  // freed memory.
  first.Mutable().reserve(kMaxTypedKey + 1);
  // Enciphering asks for one confirmation, and says so in the first prompt.
  const std::string prompt = name + (Confirm ? " (typed twice to confirm): " : ": ");
  if (!tty->ReadHidden(prompt, first.Mutable(), kMaxTypedKey)) {
    Fail(ExitStatus::Usage, std::string("no ") + What + " typed");
  }
  if (first.Value().empty()) Fail(ExitStatus::Usage, std::string("empty ") + What);
  if (Check) Check(first.Value());
  if (Confirm) {
    Secret again;
    again.Mutable().reserve(kMaxTypedKey + 1);
    // The result needs no test: first is not empty here, so a repetition left empty fails the
    // comparison.
    tty->ReadHidden("Repeat " + std::string(What) + ": ", again.Mutable(), kMaxTypedKey);
    if (again.Value() != first.Value()) {
      Fail(ExitStatus::Usage, std::string(What) + "s do not match");
    }
  }
  return first;
}

}  // namespace

void AddKeyOptions(OptionTable& Command, KeyOptions& Options) {
  Command
      .Call("--key-file", "FILE",
            "Read the key from FILE (- for standard input); one final line break is not part "
            "of the key",
            [&Options](const std::string& Value) {
              Options.KeyFile = Value;
              // A flag of its own lets an empty FILE still count as given; ReadKey then reports it
              // instead of moving on to the next source.
              Options.HaveKeyFile = true;
            })
      .Excludes("--key");
  Command
      .SecretText("--key", Options.KeyText, Options.HaveKeyText, "TEXT",
                  "The key itself (visible to other users of the machine; prefer --key-file or "
                  "NORVANE_KEY)")
      .Excludes("--key-file");
}

bool KeyGivenOnCommandLine(const KeyOptions& Options) {
  return Options.HaveKeyFile || Options.HaveKeyText;
}

// A NORVANE_KEY that is set but empty counts as given, and ReadKey fails on it rather than
// prompting.
bool KeyGivenWithoutPrompt(const KeyOptions& Options) {
  return KeyGivenOnCommandLine(Options) || std::getenv("NORVANE_KEY") != nullptr;
}

Secret ReadKey(KeyOptions& Options, const char* What, bool Confirm, const KeyCheck& Check) {
  Secret key;
  if (Options.HaveKeyFile) {
    if (Options.KeyFile == "-" && Options.InputIsStandardInput) {
      Fail(ExitStatus::Usage,
           "--key-file -: standard input is already the input; name the input file, or "
           "give the key another way");
    }
    if (Options.KeyFile.empty()) {
      Fail(ExitStatus::IoError, "'': " + platform::ErrorText(ENOENT));
    }
    key = ReadKeyFile(Options.KeyFile);
  } else if (Options.HaveKeyText) {
    if (!Options.Quiet) {
      std::cerr << "norvane: warning: a key given with --key is visible to other users of this "
                   "machine; prefer --key-file or NORVANE_KEY\n";
    }
    // The key leaves Options here, so a second ReadKey on the same Options cannot count on finding
    // it.
    key = std::move(Options.KeyText);
    if (key.Value().empty()) Fail(ExitStatus::Usage, std::string("empty ") + What);
  } else if (const char* env = std::getenv("NORVANE_KEY")) {
    if (*env == '\0') Fail(ExitStatus::Usage, "NORVANE_KEY is empty");
    key = Secret(std::string(env));
  } else {
    // Returns directly, since PromptKey has already run Check.
    return PromptKey(What, Confirm, Check);
  }
  if (Check) Check(key.Value());
  return key;
}

}  // namespace norvane::tool
