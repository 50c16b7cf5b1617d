// norvane: the command-line tool. main builds the command line, parses it and runs the one
// sub-command that was given; every failure ends here with its message and exit status.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/exit_status.h"
#include "norvane/host/cpu_paths.h"
#include "norvane/host/exception.h"
#include "norvane/host/version.h"
#include "platform/platform.h"

namespace {

using norvane::tool::ExitStatus;

int Report(ExitStatus Status, const std::string& Message) {
  std::cout.flush();
  std::cerr << "norvane: " << Message << '\n';
  return static_cast<int>(Status);
}

std::string VersionText() {
  return std::string("norvane ") + NORVANE_TOOL_VERSION + " (library " + norvane::LibraryName() +
         " " + norvane::PackageVersion() + ", host version " +
         std::to_string(norvane::HostVersion()) + ")\npaths: " + norvane::CpuPaths();
}

// What standard output and standard error did: a write that failed (a full disk, a closed
// pipe with SIGPIPE ignored) turns a success into a failure, as in coreutils. For sha1 the
// status is 1, as sha1sum's; for the others it is the status for I/O failures.
int FinishStreams(int Status, ExitStatus WriteFailure) {
  std::cout.flush();
  bool outFailed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (outFailed) {
    // sha1 words it as sha1sum does; the others add the system's reason.
    int error = WriteFailure == ExitStatus::Failure ? 0 : errno;
    std::cerr << "norvane: write error" << (error != 0 ? ": " : "")
              << (error != 0 ? std::strerror(error) : "") << '\n';
    if (Status == 0) Status = static_cast<int>(WriteFailure);
  }
  std::cerr.flush();
  if ((!std::cerr || std::fflush(stderr) != 0 || std::ferror(stderr) != 0) && Status == 0) {
    Status = static_cast<int>(WriteFailure);
  }
  return Status;
}

const char* const kCommands[] = {"encrypt", "decrypt", "sha1", "blowfish", "table", "demo"};

bool IsCommand(const char* Name) {
  for (const char* c : kCommands) {
    if (std::strcmp(c, Name) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  norvane::tool::platform::StartUp();
  // Keys and plain text are in memory from here on: never in a core file.
  norvane::tool::platform::DisableCoreDumps();

  CLI::App app(
      "norvane: encipher files with the package's own cipher or Blowfish, hash "
      "them with SHA-1, and write the cipher's static table.",
      "norvane");
  // Options begin with '-' on every system: on Windows CLI11 would take "/name" for an
  // option, and such a file name (wine's Unix paths, a root-relative path) for a usage error.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", VersionText, "Print the version and the linked library");
  app.require_subcommand(1);
  app.fallthrough(false);

  std::vector<norvane::tool::Command> commands{
      norvane::tool::AddEncryptCommand(app), norvane::tool::AddDecryptCommand(app),
      norvane::tool::AddSha1Command(app),    norvane::tool::AddBlowfishCommand(app),
      norvane::tool::AddTableCommand(app),   norvane::tool::AddDemoCommand(app)};
  for (auto& command : commands) {
    const std::string& name = command.App->get_name();
    bool keys = name != "sha1" && name != "table";
    command.App->footer(
        std::string(keys ? "Keys come from --key-file FILE, --key TEXT, the environment variable "
                           "NORVANE_KEY,\nor a prompt on the terminal (in that order); the "
                           "package's own cipher takes 6 to 48 bytes.\n"
                         : "") +
        "The manual: man norvane.");
  }
  app.footer(
      "Commands: encrypt, decrypt, sha1, blowfish, table, demo; 'norvane COMMAND --help' shows "
      "a command's options.\nExit status: 0 success; 1 sha1 mismatch or unreadable file (as "
      "sha1sum); 2 usage error;\n3 wrong key or corrupt input; 4 I/O failure. The manual: "
      "man norvane.");

  // "norvane help [COMMAND]" is --help; a word that is no command is reported as such.
  std::vector<std::string> args(argv, argv + argc);
  if (argc >= 2 && std::strcmp(argv[1], "help") == 0) {
    args.erase(args.begin() + 1);
    args.push_back("--help");
  } else if (argc >= 2 && argv[1][0] != '-' && !IsCommand(argv[1])) {
    return FinishStreams(
        Report(ExitStatus::Usage, norvane::tool::platform::QuoteName(argv[1]) +
                                      " is not a norvane command (see 'norvane --help')"),
        ExitStatus::IoError);
  }
  std::vector<char*> argvOut;
  for (std::string& a : args) argvOut.push_back(a.data());

  ExitStatus writeFailure = ExitStatus::IoError;
  try {
    app.parse(static_cast<int>(argvOut.size()), argvOut.data());
  } catch (const CLI::CallForHelp& e) {
    return FinishStreams(app.exit(e), writeFailure);
  } catch (const CLI::CallForAllHelp& e) {
    return FinishStreams(app.exit(e), writeFailure);
  } catch (const CLI::CallForVersion& e) {
    return FinishStreams(app.exit(e), writeFailure);
  } catch (const CLI::ParseError& e) {
    std::string where = app.get_subcommands().empty()
                            ? "norvane"
                            : "norvane " + app.get_subcommands().front()->get_name();
    std::string message = e.what();
    if (app.get_subcommands().empty() &&
        message.find("subcommand is required") != std::string::npos) {
      message = "a command is required: encrypt, decrypt, sha1, blowfish, table or demo";
    }
    return FinishStreams(Report(ExitStatus::Usage, message + " (see '" + where + " --help')"),
                         writeFailure);
  }
  if (!app.get_subcommands().empty() && app.get_subcommands().front()->get_name() == "sha1") {
    writeFailure = ExitStatus::Failure;
  }

  int status;
  try {
    status = static_cast<int>(ExitStatus::Usage);
    bool ran = false;
    for (auto& command : commands) {
      if (command.App->parsed()) {
        status = static_cast<int>(command.Run());
        ran = true;
        break;
      }
    }
    if (!ran) status = Report(ExitStatus::Usage, "no command given (see 'norvane --help')");
  } catch (const norvane::tool::ToolError& e) {
    status = Report(e.Status(), e.what());
  } catch (const norvane::Exception& e) {
    status = Report(ExitStatus::Failure, e.Message());
  } catch (const std::bad_alloc&) {
    status = Report(ExitStatus::Failure, "out of memory");
  } catch (const std::exception& e) {
    status = Report(ExitStatus::Failure, e.what());
  }
  return FinishStreams(status, writeFailure);
}
