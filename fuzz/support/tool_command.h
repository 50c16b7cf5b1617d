// The tool's decrypt command as main runs it, for the fuzz target of the tool.
#pragma once

#include <string>
#include <vector>

#include "base/exit_status.h"

namespace norvane::fuzz {

// Parses Args (the program name, then "decrypt", then the command's words) with the decrypt
// command's option table, then runs it. The command's errors (tool::ToolError,
// norvane::Exception, std::bad_alloc) leave as they are; a command line that does not parse
// is a fault of the caller and leaves as std::invalid_argument.
tool::ExitStatus RunDecryptCommand(std::vector<std::string> Args);

}  // namespace norvane::fuzz
