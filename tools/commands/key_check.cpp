#include "commands/key_check.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <iostream>

#include "commands/exit_status.h"
#include "commands/hex.h"

namespace norvane::tool {

void AddExpectSha1Option(CLI::App& Command, std::string& Value, const std::string& Help) {
  static const CLI::Validator digits(
      [](std::string& Text) {
        auto bytes = FromHex(Text);
        return bytes && bytes->size() == 20 ? std::string()
                                            : "expected 40 hex digits (a SHA-1 digest)";
      },
      "HEX");
  Command.add_option("--expect-sha1", Value, Help)->type_name("HEX")->check(digits);
}

TextDigest::TextDigest(const std::string& ExpectHex) : FHash(nullptr) {
  FHash.Init();
  for (char c : ExpectHex) {
    FExpected.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
}

void TextDigest::Update(const void* Data, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(Data);
  // Update takes an int32_t count: large pieces go in parts.
  constexpr size_t kPart = 1u << 30;
  while (Count > 0) {
    const size_t n = Count < kPart ? Count : kPart;
    FHash.Update(p, static_cast<int32_t>(n));
    p += n;
    Count -= n;
  }
}

const std::string& TextDigest::Actual() {
  if (FActual.empty()) {
    uint8_t digest[20];
    FHash.Final(digest);
    FActual = ToHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
  }
  return FActual;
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
  if (Sent == 0) return "nothing written";
  return std::to_string(Sent) + " bytes of " + What + " went to " + Stream + ": " + Consequence;
}

}  // namespace norvane::tool
