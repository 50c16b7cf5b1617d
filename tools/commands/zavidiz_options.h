// What encrypt and decrypt share: their options, the key check and the in-place rule.
#pragma once

#include <string>

#include "base/secret.h"
#include "terminal/key_input.h"

namespace norvane {
class TZavidizCipher;
}

namespace norvane::tool {

class Input;
class OptionTable;

struct ZavidizOptions {
  std::string InputPath = "-";
  std::string OutputPath = "-";
  std::string Mode = "cbc";
  std::string IvHex;
  bool Armor = false;
  bool InPlace = false;
  bool Quiet = false;
  bool Force = false;
  KeyOptions Key;
};

// FILE, -o, --in-place, --quiet and the key options.
void AddZavidizOptions(OptionTable& Command, ZavidizOptions& Options);

// With --in-place the output is the input file; checks that the two fit together.
void ResolveInPlace(ZavidizOptions& Options);

// Reads the key and sets it on Cipher, so that an unusable key is reported (as a usage
// error: "the key must be 6 to 48 bytes", with the library's message) before any output is
// created, and at a prompt before the key is asked for again.
Secret ReadAndSetKey(TZavidizCipher& Cipher, ZavidizOptions& Options, bool Confirm);

// The check of ReadAndSetKey, for a cipher of the package's own: sets the key on Cipher.
KeyCheck ZavidizKeyCheck(TZavidizCipher& Cipher);

}  // namespace norvane::tool
