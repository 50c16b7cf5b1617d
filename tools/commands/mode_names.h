// The --mode and -j options of encrypt, decrypt and demo. The modes and their names are the
// library's (ModeName, ModeFromName); the tool keeps no list of its own.
#pragma once

#include <string>

#include "norvane/frontend/cipher_mode.h"

namespace CLI {
class App;
}

namespace norvane::tool {

// --mode NAME, checked against the library's mode names; the default stays in Mode.
void AddModeOption(CLI::App& Command, std::string& Mode);

// The mode of a name that AddModeOption let through.
TCipherMode ModeOfName(const std::string& Name);

// -j N, --jobs N: threads for one large file (0, the default: the cores the process may use).
void AddJobsOption(CLI::App& Command, unsigned& Jobs, const char* Verb);

}  // namespace norvane::tool
