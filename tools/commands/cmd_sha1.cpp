// norvane sha1: SHA-1 digests of files in the format of coreutils' sha1sum, and --check.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/mode_names.h"
#include "platform/platform.h"
#include "sha1/sha1_common.h"
#include "sha1/sha1_parallel.h"

namespace norvane::tool {
namespace {

struct Sha1Options {
  std::vector<std::string> Files;
  bool Check = false;
  bool Tag = false;
  bool Zero = false;
  // -1 as long as neither -b, -t nor --tag was given; then 1 for binary, 0 for text.
  int Binary = -1;
  unsigned Jobs = 0;  // 0: one per core
  Sha1CheckOptions CheckOptions;
};

// As sha1sum: with --zero the line ends with a zero byte and the name is written as it is;
// otherwise a name with a backslash or line break is escaped.
void PrintDigest(const std::string& Digest, const std::string& Name, const Sha1Options& Options) {
  bool escape = !Options.Zero && NeedsEscape(Name);
  const std::string shown = escape ? EscapeName(Name) : Name;
  std::string line;
  if (escape) line += '\\';
  if (Options.Tag) {
    line += "SHA1 (" + shown + ") = " + Digest;
  } else {
    line += Digest + (Options.Binary == 1 ? " *" : "  ") + shown;
  }
  line += Options.Zero ? '\0' : '\n';
  std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
}

// Of --quiet, --status and --warn the last one given counts, as in sha1sum.
void SetVerbosity(Sha1CheckOptions& Check, bool Quiet, bool Status, bool Warn) {
  Check.Quiet = Quiet;
  Check.Status = Status;
  Check.Warn = Warn;
}

// A usage error in sha1sum's words and with its status: the message, then where help is.
ExitStatus UsageError(const std::string& Message) {
  Warn(Message);
  std::cerr << "Try 'norvane sha1 --help' for more information.\n";
  return ExitStatus::Failure;
}

// The combinations that sha1sum refuses, in the order in which it checks them; empty when
// the options fit together.
std::string Conflict(const Sha1Options& Options) {
  const Sha1CheckOptions& check = Options.CheckOptions;
  if (Options.Tag && Options.Binary == 0) return "--tag does not support --text mode";
  if (Options.Check && Options.Zero) {
    return "the --zero option is not supported when verifying checksums";
  }
  if (Options.Check && Options.Tag) {
    return "the --tag option is meaningless when verifying checksums";
  }
  if (Options.Check && Options.Binary >= 0) {
    return "the --binary and --text options are meaningless when verifying checksums";
  }
  if (Options.Check) return "";
  const char* only = check.IgnoreMissing ? "--ignore-missing"
                     : check.Status      ? "--status"
                     : check.Warn        ? "--warn"
                     : check.Quiet       ? "--quiet"
                     : check.Strict      ? "--strict"
                                         : nullptr;
  if (only == nullptr) return "";
  return std::string("the ") + only + " option is meaningful only when verifying checksums";
}

ExitStatus RunSha1(Sha1Options& Options) {
  Sha1CheckOptions& check = Options.CheckOptions;
  const std::string conflict = Conflict(Options);
  if (!conflict.empty()) return UsageError(conflict);
  if (Options.Files.empty()) Options.Files.push_back("-");
  bool ok = true;
  const unsigned jobs = Options.Jobs == 0 ? platform::CoreCount() : Options.Jobs;
  if (Options.Check) {
    check.Jobs = jobs;
    int reversed = -1;  // decided by the first list that shows it, for all that follow
    for (const std::string& name : Options.Files) ok = CheckSha1Lists(name, check, reversed) && ok;
    return ok ? ExitStatus::Ok : ExitStatus::Failure;
  }
  HashInOrder(Options.Files, jobs, [&](size_t Index, const Sha1Result& Result) {
    const std::string& name = Options.Files[Index];
    if (!Result.Digest) {
      Warn(QuoteName(name) + ": " + Result.Error);
      ok = false;
      return;
    }
    PrintDigest(*Result.Digest, name, Options);
  });
  return ok ? ExitStatus::Ok : ExitStatus::Failure;
}

}  // namespace

Command MakeSha1Command() {
  auto options = std::make_shared<Sha1Options>();
  auto table = std::make_unique<OptionTable>(
      "norvane sha1",
      "Print or check SHA-1 digests, in the format and with the messages of sha1sum");
  table->Operands("FILE", options->Files,
                  "Files to hash, or with --check lists to verify (standard input when none or "
                  "-)");
  // In sha1sum's order, which is the order in which an ambiguous abbreviation lists them.
  // Options that undo one another take effect in the order given, as in sha1sum: of
  // --quiet, --status and --warn the last counts; -b and --tag set binary mode, -t text mode.
  Sha1Options* o = options.get();
  Sha1CheckOptions& check = o->CheckOptions;
  table->Flag("-c,--check", o->Check, "Read digests from the FILEs and check them");
  table->Flag("--ignore-missing", check.IgnoreMissing,
              "With --check: skip files that do not exist");
  table->CallFlag("--quiet", "With --check: no OK line for each file that matches",
                  [&check] { SetVerbosity(check, true, false, false); });
  table->CallFlag("--status", "With --check: print nothing; the exit status tells",
                  [&check] { SetVerbosity(check, false, true, false); });
  table->CallFlag("-w,--warn", "With --check: warn about improperly formatted lines",
                  [&check] { SetVerbosity(check, false, false, true); });
  table->Flag("--strict", check.Strict, "With --check: fail on improperly formatted lines");
  table->CallFlag("--tag", "Write BSD-style lines: SHA1 (FILE) = DIGEST (binary mode)", [o] {
    o->Tag = true;
    o->Binary = 1;
  });
  table->Flag("-z,--zero", o->Zero,
              "End each output line with a zero byte, not a line break, and write names as "
              "they are");
  table->CallFlag("-b,--binary",
                  "Mark the files as read in binary mode (*); the last of -b, -t and --tag "
                  "counts",
                  [o] { o->Binary = 1; });
  table->CallFlag("-t,--text", "Mark the files as read in text mode (default)",
                  [o] { o->Binary = 0; });
  AddJobs(*table, o->Jobs, "Hash up to N files at once, also with --check");
  // sha1 takes --version as sha1sum and every other program of coreutils does.
  table->Version("Print the version and the linked library");
  return {"sha1", std::move(table), [options] { return RunSha1(*options); }};
}

}  // namespace norvane::tool
