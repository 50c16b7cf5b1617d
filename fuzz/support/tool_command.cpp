/*
 * Runs the decrypt command in the calling process, on a command line built for it.
 */
#include "fuzz/support/tool_command.h"

#include <CLI/CLI.hpp>

#include "commands/commands.h"

namespace norvane::fuzz {

tool::ExitStatus RunDecryptCommand(std::vector<std::string> Args) {
  CLI::App App("norvane");
  App.require_subcommand(1);
  const tool::Command Decrypt = tool::AddDecryptCommand(App);
  std::vector<char*> Argv;
  // The pointers lead into Args, which outlives the parse.
  for (std::string& a : Args) Argv.push_back(a.data());
  App.parse(static_cast<int>(Argv.size()), Argv.data());
  return Decrypt.Run();
}

}  // namespace norvane::fuzz
