// The tool's decrypt command as main runs it, for the fuzz target of the tool: kept apart so
// that only the tool's own unit compiles CLI11.
#pragma once

#include <string>
#include <vector>

#include "base/exit_status.h"

namespace norvane::fuzz {

// Parses Args (the program name first) with a command line that has the decrypt command
// only, then runs it. The command's errors (tool::ToolError, norvane::Exception,
// std::bad_alloc) leave as they are; a command line that does not parse is a fault of the
// caller and leaves as CLI::ParseError.
tool::ExitStatus RunDecryptCommand(std::vector<std::string> Args);

}  // namespace norvane::fuzz
