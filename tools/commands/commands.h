// The sub-commands. Each Make...Command declares the command's options in its table and
// returns it with the routine that runs it once the command line has been parsed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/exit_status.h"
#include "options/option_table.h"

namespace norvane::tool {

struct Command {
  std::string Name;
  std::unique_ptr<OptionTable> Options;
  std::function<ExitStatus()> Run;
};

Command MakeEncryptCommand();
Command MakeDecryptCommand();
Command MakeSha1Command();
Command MakeBlowfishCommand();
Command MakeTableCommand();
Command MakeDemoCommand();
Command MakeExportAgeCommand();

}  // namespace norvane::tool
