// The --help of an option table, laid out as coreutils lays out its help: the usage line,
// the description, the operands, the options ("  -o, --output=FILE" and the help text in a
// column of its own), then the commands and the footer.
#include "options/option_table.h"

namespace norvane::tool {
namespace {

constexpr size_t kHelpColumn = 30;

// One line of the list: the names, then the text in its column, or on the next line where
// the names reach into it.
void AddEntry(std::string& Text, const std::string& Names, const std::string& Help) {
  Text += "  " + Names;
  const size_t used = 2 + Names.size();
  if (used + 2 > kHelpColumn) {
    Text += "\n" + std::string(kHelpColumn, ' ');
  } else {
    Text += std::string(kHelpColumn - used, ' ');
  }
  Text += Help + "\n";
}

}  // namespace

std::string OptionTable::Help() const {
  std::string text = "Usage: " + FUsage + " [OPTION]...";
  if (!FUsageTail.empty()) text += " " + FUsageTail;
  for (const auto& operand : FOperands) {
    if (operand->FKind == Option::Kind::Operands) {
      text += " [" + operand->FValueName + "]...";
    } else {
      text += operand->FRequired ? " " + operand->FValueName : " [" + operand->FValueName + "]";
    }
  }
  text += "\n" + FDescription + "\n";
  if (!FOperands.empty()) {
    text += "\n";
    for (const auto& operand : FOperands) AddEntry(text, operand->FValueName, operand->FHelp);
  }
  text += "\nOptions:\n";
  for (const auto& o : FOptions) {
    std::string names = o->FShort != 0 ? std::string("-") + o->FShort : "  ";
    if (!o->FLong.empty()) names += (o->FShort != 0 ? ", --" : "  --") + o->FLong;
    if (!o->FValueName.empty()) names += (o->FLong.empty() ? " " : "=") + o->FValueName;
    AddEntry(text, names, o->FHelp);
  }
  if (!FCommands.empty()) {
    text += "\nCommands:\n";
    for (const auto& [name, help] : FCommands) AddEntry(text, name, help);
  }
  if (!FFooter.empty()) text += "\n" + FFooter + "\n";
  return text;
}

}  // namespace norvane::tool
