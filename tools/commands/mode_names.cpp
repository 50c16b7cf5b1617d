/*
 * Puts --mode, --iv and -j on a command's option table and turns their text into values. The
 * checks of --iv and -j run on the text given and answer with an error message, which is empty
 * when the text is accepted. A mode stays a name until ModeOfName converts it, whereas the check
 * of -j stores the count itself.
 */
#include "commands/mode_names.h"

#include <algorithm>
#include <vector>

#include "base/exit_status.h"
#include "base/hex.h"
#include "norvane/frontend/file_format.h"
#include "options/option_table.h"

namespace norvane::tool {
namespace {

// Every name the library gives a mode, in alphabetical order.
std::vector<std::string> ModeNames() {
  std::vector<std::string> names;
  // Tries each ordinal that fits in one byte and skips those for which ModeName gives null, so a
  // mode added to the library shows up without a change here.
  for (int mode = 0; mode < 256; ++mode) {
    if (const char* name = ModeName(mode)) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Listed(const std::vector<std::string>& Names) {
  std::string text;
  for (size_t i = 0; i < Names.size(); ++i) {
    // The word "or" comes before the last name only: a, b and c give "a, b or c", and a single
    // name stands alone.
    if (i > 0) text += i + 1 == Names.size() ? " or " : ", ";
    text += Names[i];
  }
  return text;
}

}  // namespace

void AddModeOption(OptionTable& Command, std::string& Mode) {
  const std::vector<std::string> names = ModeNames();
  // The help text takes the default out of Mode at this point, so Mode must hold it before the
  // call.
  Command
      .Text("--mode", Mode, "MODE",
            "Mode of operation: " + Listed(names) + " (default " + Mode + ")")
      .Check(OneOf(names));
}

void AddIvOption(OptionTable& Command, std::string& IvHex, const std::string& Help) {
  Command.Text("--iv", IvHex, "HEX", Help).Check([](const std::string& Name, std::string& Value) {
    // Only validates: IvHex keeps the hex text, and the decoded bytes are dropped.
    auto bytes = FromHex(Value);
    return bytes && bytes->size() == 8 ? std::string()
                                       : Name + ": expected 16 hex digits (8 bytes)";
  });
}

TCipherMode ModeOfName(const std::string& Name) {
  TCipherMode mode = cmECB;
  if (!ModeFromName(Name, mode)) Fail(ExitStatus::Usage, "--mode: " + Name + " is no mode");
  return mode;
}

bool JobsFromText(const std::string& Text, unsigned& Jobs, std::string& Error) {
  const std::string quoted = QuoteArgument(Text);
  // Refuses signs and blanks too, which std::stoul would let through.
  if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos) {
    Error = "invalid --jobs argument " + quoted;
    return false;
  }
  // Past the limit by digits alone, so that no figure overflows.
  if (Text.find_first_not_of('0') != std::string::npos &&
      (Text.size() - Text.find_first_not_of('0') > 4 || std::stoul(Text) > kMaxJobs)) {
    Error = "--jobs argument " + quoted + " too large (at most " + std::to_string(kMaxJobs) + ")";
    return false;
  }
  // Only zeros or a value up to kMaxJobs get here: "0007" gives 7 and "000" gives 0. "05000" was
  // refused by its value, "99999" by its five digits. A refused text leaves Jobs as it was.
  Jobs = static_cast<unsigned>(std::stoul(Text));
  return true;
}

void AddJobs(OptionTable& Command, unsigned& Jobs, const std::string& Description) {
  // Jobs is captured by reference and must still exist when the command line is parsed.
  Command
      .Call("-j,--jobs", "N", Description + " (default, and 0: the cores the process may use)",
            [](const std::string&) {})
      // The check sets the count: the last -j given counts.
      .Check([&Jobs](const std::string&, std::string& Text) {
        std::string error;
        JobsFromText(Text, Jobs, error);
        return error;
      });
}

void AddJobsOption(OptionTable& Command, unsigned& Jobs, const char* Verb) {
  AddJobs(Command, Jobs,
          std::string("Threads to ") + Verb +
              " one large file with, in the modes whose blocks can be split");
}

}  // namespace norvane::tool
