// norvane sha1: SHA-1 digests of files in the format of coreutils' sha1sum, and --check.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "sha1_common.h"

namespace norvane::tool {
namespace {

struct Sha1Options {
  std::vector<std::string> Files;
  bool Check = false;
  bool Binary = false;
  // Text serves only to be refused together with Check; PrintDigest looks at Binary alone, so -b
  // wins when both are given.
  bool Text = false;
  bool Tag = false;
  Sha1CheckOptions CheckOptions;
  const CLI::Option* QuietOption = nullptr;
  const CLI::Option* StatusOption = nullptr;
  const CLI::Option* WarnOption = nullptr;
};

void PrintDigest(const std::string& Digest, const std::string& Name, const Sha1Options& Options) {
  // A leading backslash tells the reader of the line that the name is escaped; it stands before
  // the whole line, in the tagged format as well.
  if (NeedsEscape(Name)) std::cout << '\\';
  if (Options.Tag) {
    std::cout << "SHA1 (" << EscapeName(Name) << ") = " << Digest << '\n';
  } else {
    // A space and one marker character part the digest from the name: an asterisk for binary, a
    // second space otherwise.
    std::cout << Digest << (Options.Binary ? " *" : "  ") << EscapeName(Name) << '\n';
  }
}

// --quiet, --status and --warn undo one another: the last one given counts, as in sha1sum.
void ApplyLastOfQuietStatusWarn(const CLI::App& App, Sha1Options& Options) {
  Sha1CheckOptions& check = Options.CheckOptions;
  // parse_order follows the command line, and each hit overwrites all three flags, so the last one
  // stands: --quiet --warn leaves only Warn set.
  for (const CLI::Option* option : App.parse_order()) {
    if (option == Options.QuietOption || option == Options.StatusOption ||
        option == Options.WarnOption) {
      check.Quiet = option == Options.QuietOption;
      check.Status = option == Options.StatusOption;
      check.Warn = option == Options.WarnOption;
    }
  }
}

ExitStatus RunSha1(const CLI::App& App, Sha1Options& Options) {
  ApplyLastOfQuietStatusWarn(App, Options);
  const Sha1CheckOptions& check = Options.CheckOptions;
  // Flags that were overridden above do not escape this test, since the last one given stays set.
  bool checkOnly = check.Quiet || check.Status || check.Warn || check.Strict || check.IgnoreMissing;
  if (Options.Check && Options.Tag) {
    Fail(ExitStatus::Usage, "the --tag option is meaningless when verifying checksums");
  }
  if (Options.Check && (Options.Binary || Options.Text)) {
    Fail(ExitStatus::Usage,
         "the --binary and --text options are meaningless when verifying checksums");
  }
  if (!Options.Check && checkOnly) {
    Fail(ExitStatus::Usage,
         "--quiet, --status, --warn, --strict and --ignore-missing are meaningful only when "
         "verifying checksums");
  }
  if (Options.Files.empty()) Options.Files.push_back("-");
  bool ok = true;
  for (const std::string& name : Options.Files) {
    if (Options.Check) {
      // The call stands to the left of && so that later lists are still checked after one has
      // failed.
      ok = CheckSha1Lists(name, check) && ok;
      continue;
    }
    std::string error;
    auto digest = Sha1OfFile(name, error);
    if (!digest) {
      // An unreadable file costs only its own line: the loop goes on, and the exit status reports
      // the failure at the end.
      Warn(QuoteName(name) + ": " + error);
      ok = false;
      continue;
    }
    PrintDigest(*digest, name, Options);
  }
  // Buffered output may fail only when it is flushed, so the stream is tested after that. A write
  // error takes precedence over the Failure status of a bad file.
  std::cout.flush();
  if (!std::cout) Fail(ExitStatus::IoError, "standard output: write error");
  return ok ? ExitStatus::Ok : ExitStatus::Failure;
}

}  // namespace

Command AddSha1Command(CLI::App& Parent) {
  // The options are bound to members of this object, which parsing fills after the function has
  // returned; the shared pointer in the lambda keeps them valid. The captured app is a bare
  // pointer owned by Parent, so Parent has to outlive the command.
  auto options = std::make_shared<Sha1Options>();
  CLI::App* app = Parent.add_subcommand(
      "sha1", "Print or check SHA-1 digests, in the format and with the messages of sha1sum");
  app->add_option("FILE", options->Files,
                  "Files to hash, or with --check lists to verify (standard input when none "
                  "or -)")
      ->type_name("FILE");
  app->add_flag("-c,--check", options->Check, "Read digests from the FILEs and check them");
  app->add_flag("-b,--binary", options->Binary, "Mark the files as read in binary mode (*)");
  app->add_flag("-t,--text", options->Text, "Mark the files as read in text mode (default)");
  app->add_flag("--tag", options->Tag, "Write BSD-style lines: SHA1 (FILE) = DIGEST");
  app->add_flag("--ignore-missing", options->CheckOptions.IgnoreMissing,
                "With --check: skip files that do not exist");
  // The option pointers are kept for ApplyLastOfQuietStatusWarn, as the bools alone cannot tell
  // which flag came last.
  options->QuietOption = app->add_flag("--quiet", options->CheckOptions.Quiet,
                                       "With --check: no OK line for each file that matches");
  options->StatusOption = app->add_flag("--status", options->CheckOptions.Status,
                                        "With --check: print nothing; the exit status tells");
  app->add_flag("--strict", options->CheckOptions.Strict,
                "With --check: fail on improperly formatted lines");
  options->WarnOption = app->add_flag("-w,--warn", options->CheckOptions.Warn,
                                      "With --check: warn about improperly formatted lines");
  return {app, [app, options] { return RunSha1(*app, *options); }};
}

}  // namespace norvane::tool
