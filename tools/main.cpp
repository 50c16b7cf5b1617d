// norvane: the command-line tool. main builds the command line, parses it and runs the one
// sub-command that was given; every failure ends here with its message and exit status.
#include <CLI/CLI.hpp>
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
#include "base/hex.h"
#include "base/secret.h"
#include "commands/commands.h"
#include "commands/long_options.h"
#include "norvane/host/cpu_paths.h"
#include "norvane/host/exception.h"
#include "norvane/host/version.h"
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

const char* const kCommands[] = {"encrypt", "decrypt",    "sha1", "blowfish",
                                 "table",   "export-age", "demo"};

bool IsCommand(const std::string& Name) {
  for (const char* c : kCommands) {
    if (Name == c) return true;
  }
  return false;
}

void WipeWords(std::vector<std::string>& Words) {
  for (std::string& word : Words) norvane::tool::WipeBytes(word.data(), word.capacity());
}

// A usage error as coreutils words it: the message, then where the help is. Where is
// "norvane" or "norvane COMMAND".
int UsageError(const std::string& Where, const std::string& Message, ExitStatus Status) {
  std::cout.flush();
  std::cerr << "norvane: " << Message << "\nTry '" << Where << " --help' for more information.\n";
  return static_cast<int>(Status);
}

// The options of a command (or of the tool itself) as getopt_long would list them: in the
// order they were declared, --help last.
std::vector<norvane::tool::OptionSpec> SpecsOf(const CLI::App& App) {
  std::vector<norvane::tool::OptionSpec> specs, help;
  for (const CLI::Option* option : App.get_options()) {
    if (option->get_lnames().empty() && option->get_snames().empty()) continue;  // positional
    norvane::tool::OptionSpec spec;
    spec.TakesValue = option->get_expected_max() > 0;
    const std::vector<std::string>& shorts = option->get_snames();
    if (!shorts.empty()) spec.Short = shorts.front()[0];
    const std::vector<std::string>& longs = option->get_lnames();
    bool isHelp = option == App.get_help_ptr();
    if (longs.empty()) {
      (isHelp ? help : specs).push_back(spec);
      continue;
    }
    for (size_t n = 0; n < longs.size(); ++n) {
      spec.Long = longs[n];
      (isHelp ? help : specs).push_back(spec);
      spec.Short = 0;
    }
  }
  specs.insert(specs.end(), help.begin(), help.end());
  return specs;
}

// Every option that takes a vector takes 16 hex digits: an empty one is refused like any
// other, never taken for "no vector given".
const CLI::Validator& VectorDigits() {
  static const CLI::Validator check(
      [](std::string& Value) {
        auto bytes = norvane::tool::FromHex(Value);
        return bytes && bytes->size() == 8 ? std::string() : "expected 16 hex digits (8 bytes)";
      },
      "HEX");
  return check;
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
      norvane::tool::AddTableCommand(app),   norvane::tool::AddExportAgeCommand(app),
      norvane::tool::AddDemoCommand(app)};
  for (auto& command : commands) {
    const std::string& name = command.App->get_name();
    // sha1 takes --version as sha1sum and every other program of coreutils does.
    if (name == "sha1") {
      command.App->set_version_flag("--version", VersionText,
                                    "Print the version and the linked library");
    }
    bool keys = name != "sha1" && name != "table";
    command.App->footer(
        std::string(keys ? "Keys come from --key-file FILE, --key TEXT, the environment variable "
                           "NORVANE_KEY,\nor a prompt on the terminal (in that order); the "
                           "package's own cipher takes 6 to 48 bytes.\n"
                         : "") +
        "The manual: man norvane.");
  }
  app.footer(
      "Commands: encrypt, decrypt, sha1, blowfish, table, export-age, demo; 'norvane COMMAND "
      "--help' shows a command's options.\nLong options may be abbreviated, as with getopt.\nExit "
      "status: 0 success; 1 sha1 mismatch, unreadable file or usage error (as sha1sum);\n2 usage "
      "error; 3 wrong key or corrupt input; 4 I/O failure; 5 export-age missing from this build.\n"
      "The manual: man norvane.\n"
      "Not for new data: no integrity check, legacy algorithms, table lookups not constant-time.");

  for (auto& command : commands) {
    // As getopt: an option given again replaces the earlier value.
    for (CLI::Option* option : command.App->get_options()) {
      if (!option->get_lnames().empty() || !option->get_snames().empty()) {
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
      }
    }
    if (CLI::Option* iv = command.App->get_option_no_throw("--iv")) iv->check(VectorDigits());
  }

  // The words are read as getopt_long reads them (abbreviations, "--name=value", clusters),
  // first the tool's own options, then the command's; CLI11 parses what that gives.
  std::vector<std::string> words(argv + 1, argv + argc);
  norvane::tool::OptionScan top = norvane::tool::ScanOptions(SpecsOf(app), words, true);
  norvane::tool::OptionScan scan;
  if (!top.Error.empty()) {
    return FinishStreams(UsageError("norvane", top.Error, ExitStatus::Usage), ExitStatus::IoError);
  }
  std::vector<std::string> args{argv[0]};
  args.insert(args.end(), top.Words.begin(), top.Words.end());
  std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(top.Stopped),
                                words.end());
  std::string name;
  if (!rest.empty()) {
    name = rest.front();
    rest.erase(rest.begin());
    // "norvane help [COMMAND]" is "norvane [COMMAND] --help".
    if (name == "help") {
      if (rest.size() > 1) {
        return FinishStreams(
            UsageError("norvane", "help takes one command at most", ExitStatus::Usage),
            ExitStatus::IoError);
      }
      name = rest.empty() ? "" : rest.front();
      rest.assign(1, "--help");
    }
    if (!name.empty() && !IsCommand(name)) {
      return FinishStreams(
          UsageError("norvane",
                     norvane::tool::platform::QuoteName(name) + " is not a norvane command",
                     ExitStatus::Usage),
          ExitStatus::IoError);
    }
  }
  // sha1 keeps sha1sum's statuses: 1 for a usage error and for a failed write.
  const ExitStatus usageStatus = name == "sha1" ? ExitStatus::Failure : ExitStatus::Usage;
  const std::string where = name.empty() ? "norvane" : "norvane " + name;
  if (!name.empty()) {
    CLI::App* command = app.get_subcommand(name);
    // As getopt: with POSIXLY_CORRECT set, the options end at the first operand.
    scan = norvane::tool::ScanOptions(SpecsOf(*command), rest, false,
                                      std::getenv("POSIXLY_CORRECT") != nullptr);
    if (!scan.Error.empty()) {
      return FinishStreams(UsageError(where, scan.Error, usageStatus),
                           name == "sha1" ? ExitStatus::Failure : ExitStatus::IoError);
    }
    args.push_back(name);
    args.insert(args.end(), scan.Words.begin(), scan.Words.end());
  } else if (!rest.empty()) {
    args.insert(args.end(), rest.begin(), rest.end());
  }
  std::vector<char*> argvOut;
  for (std::string& a : args) argvOut.push_back(a.data());

  ExitStatus writeFailure = name == "sha1" ? ExitStatus::Failure : ExitStatus::IoError;
  try {
    app.parse(static_cast<int>(argvOut.size()), argvOut.data());
  } catch (const CLI::CallForHelp& e) {
    return FinishStreams(app.exit(e), writeFailure);
  } catch (const CLI::CallForAllHelp& e) {
    return FinishStreams(app.exit(e), writeFailure);
  } catch (const CLI::CallForVersion& e) {
    return FinishStreams(app.exit(e), writeFailure);
  } catch (const CLI::ParseError& e) {
    std::string message = e.what();
    if (name.empty() && message.find("subcommand is required") != std::string::npos) {
      message =
          "a command is required: encrypt, decrypt, sha1, blowfish, table, export-age or demo";
    }
    return FinishStreams(UsageError(where, message, usageStatus), writeFailure);
  }
  // The words may hold a key given with --key; CLI11 has its own copy now.
  for (auto* list : {&words, &rest, &args, &top.Words, &scan.Words}) WipeWords(*list);

  // The progress bar is not drawn on the terminal that the output goes to.
  if (!name.empty()) {
    const CLI::App* command = app.get_subcommand(name);
    const CLI::Option* output = command->get_option_no_throw("--output");
    const CLI::Option* inPlace = command->get_option_no_throw("--in-place");
    if (inPlace != nullptr && inPlace->count() > 0) {
      norvane::tool::SetProgressOutput(false, "");
    } else if (output != nullptr && output->count() > 0 && output->as<std::string>() != "-") {
      norvane::tool::SetProgressOutput(false, output->as<std::string>());
    }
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
