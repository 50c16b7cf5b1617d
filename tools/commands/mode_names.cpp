/*
 * Ties the command line to the library's mode table and sets up the thread count option. One list
 * of names, collected by probing mode numbers, feeds both the help text and the check, so the two
 * cannot differ. After parsing, an accepted name is turned back into its mode.
 */
#include "commands/mode_names.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <vector>

#include "commands/exit_status.h"
#include "norvane/frontend/file_format.h"

namespace norvane::tool {
namespace {

// Every name the library gives a mode, in alphabetical order.
std::vector<std::string> ModeNames() {
  std::vector<std::string> names;
  for (int mode = 0; mode < 256; ++mode) {
    // A null name marks a number without a mode, so gaps in the numbering are skipped.
    if (const char* name = ModeName(mode)) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Listed(const std::vector<std::string>& Names) {
  std::string text;
  for (size_t i = 0; i < Names.size(); ++i) {
    // Three names read "a, b or c"; a single name gets no separator.
    if (i > 0) text += i + 1 == Names.size() ? " or " : ", ";
    text += Names[i];
  }
  return text;
}

}  // namespace

void AddModeOption(CLI::App& Command, std::string& Mode) {
  const std::vector<std::string> names = ModeNames();
  // CLI11 writes to Mode when it parses, so the string must outlive that; its value at this call
  // is the default shown in the help.
  Command
      .add_option("--mode", Mode, "Mode of operation: " + Listed(names) + " (default " + Mode + ")")
      ->check(CLI::IsMember(names));
}

TCipherMode ModeOfName(const std::string& Name) {
  TCipherMode mode = cmECB;
  if (!ModeFromName(Name, mode)) Fail(ExitStatus::Usage, "--mode: " + Name + " is no mode");
  return mode;
}

void AddJobsOption(CLI::App& Command, unsigned& Jobs, const char* Verb) {
  Command
      .add_option("-j,--jobs", Jobs,
                  std::string("Threads to ") + Verb +
                      " one large file with, in the modes whose blocks can be split "
                      "(default: the cores the process may use)")
      ->type_name("N");
}

}  // namespace norvane::tool
