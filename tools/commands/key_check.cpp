/*
 * Decides what can reveal a wrong key after deciphering, and words the notes and errors that
 * follow from it. An expected SHA-1 outranks the fill bytes; with neither, a wrong key goes
 * unnoticed, which earns a note on standard error or, for an in-place replacement, a refusal.
 * Nothing here keeps state: callers pass in the header's facts and the options.
 */
#include "commands/key_check.h"

#include <cctype>
#include <iostream>

#include "base/exit_status.h"
#include "base/hex.h"
#include "options/option_table.h"

namespace norvane::tool {

void AddExpectSha1Option(OptionTable& Command, std::string& Value, const std::string& Help) {
  Command.Text("--expect-sha1", Value, "HEX", Help)
      .Check([](const std::string& Name, std::string& Text) {
        // Two hex digits make a byte, so 40 give the 20 required, while 38 give 19 and are
        // refused. An empty result means the value is accepted.
        auto bytes = FromHex(Text);
        return bytes && bytes->size() == 20 ? std::string()
                                            : Name + ": expected 40 hex digits (a SHA-1 digest)";
      });
}

KeyConfirmation KeyCheckOf(bool FillChecksKey, bool DigestExpected) {
  if (DigestExpected) return KeyConfirmation::Digest;
  return FillChecksKey ? KeyConfirmation::Fill : KeyConfirmation::None;
}

void NoteKeyUnchecked(const std::string& Name, bool Quiet, const std::string& Hint) {
  if (Quiet) return;
  std::cerr << "norvane: note: " << Name
            << ": the length is a multiple of 8, so there are no fill bytes and a wrong key "
               "cannot be detected"
            << (Hint.empty() ? "" : "; ") << Hint << '\n';
}

void RefuseUncheckedInPlace(const std::string& Name, const FormFacts& Facts, bool InPlace,
                            bool DigestExpected) {
  // The empty text passes because it is the same under any key. A 16-byte text without an expected
  // digest is refused, since overwriting it under a wrong key would lose the only copy.
  if (!InPlace || Facts.TextLength == 0 ||
      KeyCheckOf(Facts.FillChecksKey, DigestExpected) != KeyConfirmation::None) {
    return;
  }
  Fail(ExitStatus::Usage,
       Name +
           ": not replaced in place: the length is a multiple of 8, so there are no fill "
           "bytes and a wrong key cannot be detected, and the file is the only copy (write to "
           "another file with -o, or give the text's SHA-1 with --expect-sha1)");
}

void FailDigest(const std::string& Name, TextDigest& Digest, const std::string& Outcome) {
  Fail(ExitStatus::BadInput, Name + ": the plain text's SHA-1 is " + Digest.Actual() +
                                 ", not the expected " + Digest.ExpectedHex() +
                                 " (wrong key or changed data); " + Outcome);
}

std::string StreamOutcome(int64_t Sent, const std::string& What, const std::string& Stream,
                          const std::string& Consequence) {
  // With Sent at 0 the other arguments go unused, as there is no partial output to warn about.
  if (Sent == 0) return "nothing written";
  return std::to_string(Sent) + " bytes of " + What + " went to " + Stream + ": " + Consequence;
}

}  // namespace norvane::tool
