#include "fuzz/support/tool_command.h"

#include <stdexcept>

#include "commands/commands.h"

namespace norvane::fuzz {

tool::ExitStatus RunDecryptCommand(std::vector<std::string> Args) {
  const tool::Command Decrypt = tool::MakeDecryptCommand();
  std::vector<char*> Argv;
  for (std::string& a : Args) Argv.push_back(a.data());
  // The program's name and the command word come before the command's own words.
  const tool::ParseOutcome Outcome = Decrypt.Options->Parse(Argv.data() + 2, Argv.size() - 2);
  if (!Outcome.Error.empty()) throw std::invalid_argument(Outcome.Error);
  return Decrypt.Run();
}

}  // namespace norvane::fuzz
