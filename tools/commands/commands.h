// The sub-commands. Each Add...Command registers its options on the parent and returns the
// sub-command with the routine that runs it once the command line has been parsed.
#pragma once

#include <functional>

#include "base/exit_status.h"

namespace CLI {
class App;
}

namespace norvane::tool {

struct Command {
  CLI::App* App;
  std::function<ExitStatus()> Run;
};

Command AddEncryptCommand(CLI::App& Parent);
Command AddDecryptCommand(CLI::App& Parent);
Command AddSha1Command(CLI::App& Parent);
Command AddBlowfishCommand(CLI::App& Parent);
Command AddTableCommand(CLI::App& Parent);
Command AddDemoCommand(CLI::App& Parent);
Command AddExportAgeCommand(CLI::App& Parent);

}  // namespace norvane::tool
