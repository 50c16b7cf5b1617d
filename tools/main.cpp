// norvane: the command-line tool. main builds the command line, parses it and runs the one
// sub-command that was given; every failure ends here with its message and exit status.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "base/exit_status.h"
#include "commands/commands.h"
#include "norvane/host/cpu_paths.h"
#include "norvane/host/exception.h"
#include "norvane/host/version.h"
#include "options/option_table.h"
#include "platform/platform.h"
#include "terminal/progress.h"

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
         std::to_string(norvane::HostVersion()) + ")\npaths: " + norvane::CpuPaths() +
         "\nCopyright (C) 2027 The norvane developers.\n"
         "License BSD-2-Clause: BSD 2-Clause License "
         "<https://spdx.org/licenses/BSD-2-Clause.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.";
}

// What standard output and standard error did: a write that failed (a full disk, a closed
// pipe with SIGPIPE ignored) turns a success into a failure, as in coreutils. For sha1 the
// status is 1, as sha1sum's; for the others it is the status for I/O failures.
int FinishStreams(int Status, ExitStatus WriteFailure) {
  std::cout.flush();
  bool outFailed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (outFailed) {
    // sha1 words it as sha1sum does (the reason only for a closed output); the others add
    // the system's reason.
    int error = errno;
    if (WriteFailure == ExitStatus::Failure && error != EBADF) error = 0;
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

// A usage error as coreutils words it: the message, then where the help is. Where is
// "norvane" or "norvane COMMAND".
int UsageError(const std::string& Where, const std::string& Message, ExitStatus Status) {
  std::cout.flush();
  std::cerr << "norvane: " << Message << "\nTry '" << Where << " --help' for more information.\n";
  return static_cast<int>(Status);
}

constexpr const char* kVersionHelp = "Print the version and the linked library";

// What a table's parse asked for besides running: the help or the version on standard
// output; -1 when the command is to run.
int Answer(const norvane::tool::ParseOutcome& Outcome, const norvane::tool::OptionTable& Table) {
  using Ask = norvane::tool::ParseOutcome::Ask;
  if (Outcome.Asked == Ask::Help) {
    std::cout << Table.Help();
    return 0;
  }
  if (Outcome.Asked == Ask::Version) {
    std::cout << VersionText() << '\n';
    return 0;
  }
  return -1;
}

// The names in NORVANE_CPU_DISABLE and NORVANE_CPU_PATH that the library did not take, once
// per run on standard error: the library itself never writes there.
void ReportCpuNames() {
  const std::string Lines = norvane::CpuNamesRefused();
  size_t Start = 0;
  while (Start < Lines.size()) {
    const size_t End = Lines.find('\n', Start);
    std::cerr << "norvane: " << Lines.substr(Start, End - Start) << '\n';
    Start = End == std::string::npos ? Lines.size() : End + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  norvane::tool::platform::StartUp();
  ReportCpuNames();
  // Keys and plain text are in memory from here on: never in a core file.
  norvane::tool::platform::DisableCoreDumps();

  norvane::tool::OptionTable tool(
      "norvane",
      "norvane: encipher files with the package's own cipher or Blowfish, hash them with "
      "SHA-1, and write the cipher's static table.");
  tool.SetUsageTail("COMMAND [ARG]...");
  tool.Version(kVersionHelp);
  std::vector<norvane::tool::Command> commands;
  commands.push_back(norvane::tool::MakeEncryptCommand());
  commands.push_back(norvane::tool::MakeDecryptCommand());
  commands.push_back(norvane::tool::MakeSha1Command());
  commands.push_back(norvane::tool::MakeBlowfishCommand());
  commands.push_back(norvane::tool::MakeTableCommand());
  commands.push_back(norvane::tool::MakeExportAgeCommand());
  commands.push_back(norvane::tool::MakeDemoCommand());
  for (auto& command : commands) {
    tool.ListCommand(command.Name, command.Options->Description());
    bool keys = command.Name != "sha1" && command.Name != "table";
    command.Options->SetFooter(
        std::string(keys ? "Keys come from --key-file FILE, --key TEXT, the environment variable "
                           "NORVANE_KEY,\nor a prompt on the terminal (in that order); the "
                           "package's own cipher takes 6 to 48 bytes.\n"
                         : "") +
        "The manual: man norvane.");
  }
  tool.SetFooter(
      "Commands: encrypt, decrypt, sha1, blowfish, table, export-age, demo; 'norvane COMMAND "
      "--help' shows a command's options.\nLong options may be abbreviated, as with getopt.\nExit "
      "status: 0 success; 1 sha1 mismatch, unreadable file or usage error (as sha1sum);\n2 usage "
      "error; 3 wrong key or corrupt input; 4 I/O failure; 5 export-age missing from this build.\n"
      "The manual: man norvane.\n"
      "Not for new data: no integrity check, legacy algorithms, table lookups not constant-time.");

  // The tool's own options end at the command word; the command's table reads the rest.
  char** words = argv + 1;
  size_t count = argc > 1 ? static_cast<size_t>(argc - 1) : 0;
  const norvane::tool::ParseOutcome top = tool.Parse(words, count, true);
  if (!top.Error.empty()) {
    return FinishStreams(UsageError("norvane", top.Error, ExitStatus::Usage), ExitStatus::IoError);
  }
  if (int answered = Answer(top, tool); answered >= 0) {
    return FinishStreams(answered, ExitStatus::IoError);
  }
  words += top.Stopped;
  count -= top.Stopped;
  if (count == 0) {
    return FinishStreams(
        UsageError("norvane",
                   "a command is required: encrypt, decrypt, sha1, blowfish, table, export-age "
                   "or demo",
                   ExitStatus::Usage),
        ExitStatus::IoError);
  }
  std::string name = words[0];
  bool helpWord = false;
  // "norvane help [COMMAND]" is "norvane [COMMAND] --help".
  if (name == "help") {
    if (count > 2) {
      return FinishStreams(
          UsageError("norvane", "help takes one command at most", ExitStatus::Usage),
          ExitStatus::IoError);
    }
    if (count == 1) {
      std::cout << tool.Help();
      return FinishStreams(0, ExitStatus::IoError);
    }
    name = words[1];
    helpWord = true;
  }
  norvane::tool::Command* command = nullptr;
  for (auto& c : commands) {
    if (c.Name == name) command = &c;
  }
  if (command == nullptr) {
    return FinishStreams(
        UsageError("norvane",
                   norvane::tool::platform::QuoteName(name) + " is not a norvane command",
                   ExitStatus::Usage),
        ExitStatus::IoError);
  }
  // sha1 keeps sha1sum's statuses: 1 for a usage error and for a failed write.
  const ExitStatus usageStatus = name == "sha1" ? ExitStatus::Failure : ExitStatus::Usage;
  const ExitStatus writeFailure = name == "sha1" ? ExitStatus::Failure : ExitStatus::IoError;
  norvane::tool::OptionTable& options = *command->Options;
  if (helpWord) {
    std::cout << options.Help();
    return FinishStreams(0, writeFailure);
  }
  // As getopt: with POSIXLY_CORRECT set, the options end at the first operand.
  const norvane::tool::ParseOutcome parsed =
      options.Parse(words + 1, count - 1, false, std::getenv("POSIXLY_CORRECT") != nullptr);
  if (!parsed.Error.empty()) {
    return FinishStreams(UsageError("norvane " + name, parsed.Error, usageStatus), writeFailure);
  }
  if (int answered = Answer(parsed, options); answered >= 0) {
    return FinishStreams(answered, writeFailure);
  }

  // The progress bar is not drawn on the terminal that the output goes to.
  const norvane::tool::Option* output = options.Find("output");
  const norvane::tool::Option* inPlace = options.Find("in-place");
  if (inPlace != nullptr && inPlace->Count() > 0) {
    norvane::tool::SetProgressOutput(false, "");
  } else if (output != nullptr && output->Count() > 0 && output->Value() != "-") {
    norvane::tool::SetProgressOutput(false, output->Value());
  }

  int status;
  try {
    status = static_cast<int>(command->Run());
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
