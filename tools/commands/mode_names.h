// The --mode option of encrypt, decrypt and demo, and every command's -j. The modes and their names
// are the library's (ModeName, ModeFromName); the tool keeps no list of its own.
#pragma once

#include <string>

#include "norvane/frontend/cipher_mode.h"

namespace norvane::tool {
class OptionTable;
}

namespace norvane::tool {

// --mode NAME, checked against the library's mode names; the default stays in Mode.
void AddModeOption(OptionTable& Command, std::string& Mode);

// --iv HEX: 16 hex digits, checked as it is read; an empty one is refused like any other,
// never taken for "no vector given".
void AddIvOption(OptionTable& Command, std::string& IvHex, const std::string& Help);

// The mode of a name that AddModeOption let through.
TCipherMode ModeOfName(const std::string& Name);

// The most threads -j takes.
inline constexpr unsigned kMaxJobs = 1024;

// -j N, --jobs N, the same in every command: N threads, 0 (the default) the cores the
// process may use, at most kMaxJobs. Anything else is a usage error worded as coreutils
// words one ("invalid --jobs argument 'x'", "--jobs argument '5000' too large ...").
// Description says what the threads do.
void AddJobs(OptionTable& Command, unsigned& Jobs, const std::string& Description);
// AddJobs for threads that encipher or decipher one large file (Verb: "encipher", ...).
void AddJobsOption(OptionTable& Command, unsigned& Jobs, const char* Verb);
// The count that Text gives -j, or false with the message in Error.
bool JobsFromText(const std::string& Text, unsigned& Jobs, std::string& Error);

}  // namespace norvane::tool
