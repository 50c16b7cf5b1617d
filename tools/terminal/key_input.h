// Where a key or passphrase comes from: --key-file, --key (with a warning), the environment
// variable NORVANE_KEY, or a prompt without echo on the controlling terminal.
#pragma once

#include <functional>
#include <string>

#include "base/secret.h"

namespace norvane::tool {

class OptionTable;

struct KeyOptions {
  std::string KeyFile;
  bool HaveKeyFile = false;
  Secret KeyText;  // --key; visible to other users in the process list
  bool HaveKeyText = false;
  // Set by the command: its data comes from standard input, so --key-file - cannot.
  bool InputIsStandardInput = false;
  // Set by the command from -q: no warning about a key given with --key.
  bool Quiet = false;
};

// Adds --key-file and --key to Command.
void AddKeyOptions(OptionTable& Command, KeyOptions& Options);

// Checks a key before it is used (and at a prompt before it is asked for again); raises
// ToolError (Usage) for an unusable one.
using KeyCheck = std::function<void(const std::string& Key)>;

// Reads the key from the first source that is given, in the order --key-file, --key,
// NORVANE_KEY, prompt. Confirm asks twice at a prompt (for enciphering). Raises ToolError
// (Usage) when no source is available, (IoError) when the key file cannot be read.
Secret ReadKey(KeyOptions& Options, const char* What, bool Confirm, const KeyCheck& Check);

// True when a key source is given on the command line (--key-file or --key).
bool KeyGivenOnCommandLine(const KeyOptions& Options);
// True when a key is given without a prompt (file, option or environment).
bool KeyGivenWithoutPrompt(const KeyOptions& Options);

}  // namespace norvane::tool
