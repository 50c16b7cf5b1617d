// The age side of export-age: whom the file is for (-r, -R) or the passphrase (-p), read
// and checked before anything else happens.
#pragma once

#include <string>
#include <vector>

#include "base/secret.h"

namespace norvane::tool {

struct AgeOptions {
  std::vector<std::string> Recipients;      // -r
  std::vector<std::string> RecipientFiles;  // -R
  bool Passphrase = false;                  // -p
  std::string PassphraseFile;               // --passphrase-file
  int WorkFactor = 0;                       // --work-factor (0: age's default)
  bool Armor = false;                       // -a
  std::string ExpectSha1;                   // --expect-sha1
};

// Refuses (Usage) standard input ("-") named for more than one of the input, the key file
// (KeyFile, "" for none), the -R files and the passphrase file.
void CheckStandardInputUses(const AgeOptions& Options, const std::string& InputPath,
                            const std::string& KeyFile);

// Every recipient of -r and of the -R files ("-": standard input) (one per line; blank lines and
// lines that start with '#' are skipped; blanks around a recipient are dropped), each checked by
// the age library. Raises ToolError: Usage for a recipient that is not one (naming the file and
// line, never quoting it), IoError for a file that cannot be read.
std::vector<std::string> ReadRecipients(const AgeOptions& Options);

// The passphrase: from --passphrase-file ("-": standard input; its first line), else
// from the environment variable NORVANE_AGE_PASSPHRASE, else asked twice on the terminal.
Secret ReadPassphrase(const AgeOptions& Options);

}  // namespace norvane::tool
