// What the sha1 command's two modes share: hashing a file, and writing names the way
// coreutils' sha1sum does (escapes in digest lines, shell quotes in messages).
#pragma once

#include <optional>
#include <string>

namespace norvane::tool {

// The 40 hex digits of the SHA-1 digest of the file (standard input for "-"), or nothing,
// with Error set to the system's message ("No such file or directory").
std::optional<std::string> Sha1OfFile(const std::string& Path, std::string& Error);

// True when Name holds a backslash, line feed or carriage return, which digest lines
// escape (the line then starts with a backslash).
bool NeedsEscape(const std::string& Name);
// Name with "\\", "\n" and "\r" written as two characters each.
std::string EscapeName(const std::string& Name);
// The inverse of EscapeName; nothing for a lone or unknown escape.
std::optional<std::string> UnescapeName(const std::string& Name);

// Name as messages show it: bare when it holds only plain characters, quoted otherwise.
std::string QuoteName(const std::string& Name);

// Prints "norvane: <Message>" to standard error.
void Warn(const std::string& Message);

struct Sha1CheckOptions {
  bool Quiet = false;          // no line for files that match
  bool Status = false;         // nothing at all; the exit status tells
  bool Warn = false;           // a message for each improperly formatted line
  bool Strict = false;         // improperly formatted lines fail the check
  bool IgnoreMissing = false;  // files that do not exist are skipped
  unsigned Jobs = 1;           // files hashed at once
};

// Verifies a list of digests (standard input for "-"); true when all is well. Reversed
// says whether lists use "HASH NAME" with one blank: -1 undecided, 0 no, 1 yes; the first
// line that shows it decides, for this list and the lists after it, as in sha1sum.
bool CheckSha1Lists(const std::string& ListPath, const Sha1CheckOptions& Options, int& Reversed);

}  // namespace norvane::tool
