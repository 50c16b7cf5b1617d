// Where a key or passphrase comes from: --key-file, --key (with a warning), the environment
// variable NORVANE_KEY, or a prompt without echo when standard input is a terminal.
#pragma once

#include <string>

#include "secret.h"

namespace CLI {
class App;
}

namespace norvane::tool {

struct KeyOptions {
  std::string KeyFile;
  std::string KeyText;  // --key; visible to other users in the process list
  bool HaveKeyText = false;
};

// Adds --key-file and --key to Command.
void AddKeyOptions(CLI::App& Command, KeyOptions& Options);

// Reads the key from the first source that is given, in the order --key-file, --key,
// NORVANE_KEY, prompt. Confirm asks twice at a prompt (for enciphering). Raises ToolError
// (Usage) when no source is available, (IoError) when the key file cannot be read.
Secret ReadKey(KeyOptions& Options, const char* What, bool Confirm);

// True when a key is given without a prompt (file, option or environment).
bool KeyGivenWithoutPrompt(const KeyOptions& Options);

}  // namespace norvane::tool
