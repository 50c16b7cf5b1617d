// How decrypt and export-age know that the key was right: the fill of the last block (the
// library's readers say whether a text has one), or the SHA-1 of the text that the user
// expects (--expect-sha1). A text with neither is deciphered by any key without an error;
// this unit words the note on it, the refusal of --in-place for it and a digest mismatch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text_digest.h"
#include "norvane/frontend/form_decoder.h"

namespace norvane::tool {

class OptionTable;

// --expect-sha1 HEX on Command; an empty or malformed value is a usage error.
void AddExpectSha1Option(OptionTable& Command, std::string& Value, const std::string& Help);

// What a reader learnt from the header: the text's length, and whether the fill check
// confirms the key (the library's FillChecksKey).
struct FormFacts {
  bool HeaderRead = false;
  bool FillChecksKey = false;
  int64_t TextLength = 0;
};

// The facts of one of the library's readers (TByteFormReader, TLineReader).
template <class Reader>
FormFacts FactsOf(const Reader& R) {
  return {R.HeaderRead(), R.FillChecksKey(), R.TextLength()};
}
// The facts of a header that was read (ParseFormHeader, DecodeForm).
inline FormFacts FactsOf(const TFormHeader& Header) {
  return {true, Header.FillChecksKey, Header.TextLength};
}

// What confirmed the key: nothing, the fill (FillChecksKey of the library's reader), or
// the expected digest, which is checked over the whole text and so wins over the fill.
enum class KeyConfirmation { None, Fill, Digest };
KeyConfirmation KeyCheckOf(bool FillChecksKey, bool DigestExpected);

// The note that a wrong key could not be detected (not with Quiet). Hint names what would
// prove the text ("" for none).
void NoteKeyUnchecked(const std::string& Name, bool Quiet, const std::string& Hint);

// --in-place (InPlace) on a text that nothing checks the key of: the file is the only copy
// of its text, so it is not replaced (a Usage error that says what to do instead). The
// empty text is the same under any key, and a header not yet read tells nothing.
void RefuseUncheckedInPlace(const std::string& Name, const FormFacts& Facts, bool InPlace,
                            bool DigestExpected);

// The digest of the text is not the expected one: a BadInput error. Outcome says what the
// user now has ("nothing written" for a file target, which is left as it was).
[[noreturn]] void FailDigest(const std::string& Name, TextDigest& Digest,
                             const std::string& Outcome);

// Outcome for FailDigest when Sent bytes of What went to the stream Stream: Consequence
// says what they are.
std::string StreamOutcome(int64_t Sent, const std::string& What, const std::string& Stream,
                          const std::string& Consequence);

}  // namespace norvane::tool
