// norvane: the command-line tool. main builds the command line, parses it and runs the one
// sub-command that was given; every failure ends here with its message and exit status.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_status.h"
#include "norvane/host/exception.h"
#include "norvane/host/version.h"

namespace {

using norvane::tool::ExitStatus;

int Report(ExitStatus Status, const std::string& Message) {
  std::cerr << "norvane: " << Message << '\n';
  return static_cast<int>(Status);
}

std::string VersionText() {
  return std::string("norvane ") + NORVANE_TOOL_VERSION + " (library " + norvane::LibraryName() +
         " " + norvane::PackageVersion() + ", host version " +
         std::to_string(norvane::HostVersion()) + ")";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "norvane: encipher files with the package's own cipher or Blowfish, hash "
      "them with SHA-1, and write the cipher's static table.",
      "norvane");
  app.set_version_flag("--version", VersionText(), "Print the version and the linked library");
  app.footer(
      "Keys come from --key-file FILE, --key TEXT, the environment variable NORVANE_KEY, or a "
      "prompt.\nExit status: 0 success; 1 sha1 mismatch or unreadable file (as sha1sum); 2 usage "
      "error;\n3 wrong key or corrupt input; 4 I/O failure. The manual: docs/norvane.md.");
  app.require_subcommand(1);
  app.fallthrough(false);

  std::vector<norvane::tool::Command> commands{
      norvane::tool::AddEncryptCommand(app), norvane::tool::AddDecryptCommand(app),
      norvane::tool::AddSha1Command(app),    norvane::tool::AddBlowfishCommand(app),
      norvane::tool::AddTableCommand(app),   norvane::tool::AddDemoCommand(app)};

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string where = app.get_subcommands().empty()
                            ? "norvane"
                            : "norvane " + app.get_subcommands().front()->get_name();
    return Report(ExitStatus::Usage, std::string(e.what()) + " (see '" + where + " --help')");
  }

  try {
    for (auto& command : commands) {
      if (command.App->parsed()) return static_cast<int>(command.Run());
    }
    return Report(ExitStatus::Usage, "no command given (see 'norvane --help')");
  } catch (const norvane::tool::ToolError& e) {
    return Report(e.Status(), e.what());
  } catch (const norvane::Exception& e) {
    return Report(ExitStatus::Failure, e.Message());
  } catch (const std::bad_alloc&) {
    return Report(ExitStatus::Failure, "out of memory");
  } catch (const std::exception& e) {
    return Report(ExitStatus::Failure, e.what());
  }
}
