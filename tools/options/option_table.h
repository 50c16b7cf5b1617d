// The tool's one option parser. A command declares its options once in an OptionTable (long
// name, short name, value name, help text, a check of the value, what it excludes), and the
// table reads the words of the command line as GNU getopt_long reads them: unambiguous
// abbreviations of long options, "--name=value", a value in the next word even when it starts
// with '-', clustered short options ("-bz", "-j4"), "--" before words that are no options, the
// operands permuted behind the options unless the options end at the first operand. Refusals
// are worded as getopt words them. The same table writes the command's --help.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secret.h"

namespace norvane::tool {

// A value's check: the message for a value it refuses (Name is how the option is named,
// "--mode" or "ACTION"), empty for one it takes. It may rewrite the value it takes.
using OptionCheck = std::function<std::string(const std::string& Name, std::string& Value)>;

// A check that takes the values in Names only: "--mode: xts not in {cbc,cfb,ecb,ofb}".
OptionCheck OneOf(std::vector<std::string> Names);

// Text in single quotes as coreutils quotes an option's argument, odd characters escaped.
std::string QuoteArgument(const std::string& Text);

class OptionTable;

// One option or operand of a table. The setters return the option, so that a declaration
// reads as one statement.
class Option {
 public:
  Option& Check(OptionCheck C);
  // The option and Other (a long name with "--") cannot both be given.
  Option& Excludes(const std::string& Other);
  // For an operand: the command line must give it.
  Option& Required();

  // How often it was given in the last parse.
  size_t Count() const { return FCount; }
  // Its last value, for an option that is no secret ("" while it was not given).
  const std::string& Value() const { return FValue; }
  // How the option is named in messages: "--output", "-R" or the operand's name.
  std::string Name() const;

 private:
  friend class OptionTable;
  enum class Kind { Flag, Text, Operand, Operands };

  Kind FKind = Kind::Flag;
  std::string FLong;  // without "--"
  char FShort = 0;
  std::string FValueName;
  std::string FHelp;
  bool FSecret = false;
  bool FRequired = false;
  std::vector<OptionCheck> FChecks;
  std::vector<std::string> FExcludes;
  // Takes a value that the checks let through (a flag gets an empty one), in the order the
  // command line gives them.
  std::function<void(std::string& Value)> FTake;
  // A secret's value goes straight from the command line's word into its holder.
  std::function<void(std::string_view Value)> FTakeSecret;
  size_t FCount = 0;
  std::string FValue;
};

// The outcome of a parse: what the command line asks for, and the message of a refusal.
struct ParseOutcome {
  enum class Ask { Run, Help, Version };
  Ask Asked = Ask::Run;
  std::string Error;  // empty when the words were taken
  // With StopAtOperand: the index of the first word that was not read (the command word).
  size_t Stopped = 0;
};

class OptionTable {
 public:
  // Usage is the line's start ("norvane encrypt"); the description comes first in the help.
  OptionTable(std::string Usage, std::string Description);
  OptionTable(const OptionTable&) = delete;
  OptionTable& operator=(const OptionTable&) = delete;

  // Names is "-o,--output", "--in-place" or "-R": at most one short and one long name. Each
  // option given again replaces what it gave before, except List's, which collect.
  Option& Flag(const std::string& Names, bool& Target, std::string Help);
  Option& Text(const std::string& Names, std::string& Target, std::string ValueName,
               std::string Help);
  Option& List(const std::string& Names, std::vector<std::string>& Target, std::string ValueName,
               std::string Help);
  // An option whose values go to Take, in the order given (after the checks).
  Option& Call(const std::string& Names, std::string ValueName, std::string Help,
               std::function<void(const std::string& Value)> Take);
  // A flag whose every occurrence calls Take, where the order of options matters.
  Option& CallFlag(const std::string& Names, std::string Help, std::function<void()> Take);
  // A secret: its value goes from the command line into Target, and the command line's copy
  // is wiped, so that the only copy is the one that is wiped when it goes.
  Option& SecretText(const std::string& Names, Secret& Target, bool& Given, std::string ValueName,
                     std::string Help);
  // The version option; the tool's own and sha1's.
  Option& Version(std::string Help);

  // Operands, in their order: one word each, or (Operands) all the rest.
  Option& Operand(const std::string& Name, std::string& Target, std::string Help);
  Option& Operands(const std::string& Name, std::vector<std::string>& Target, std::string Help);

  // What the usage line shows after "[OPTION]..." instead of the operands.
  void SetUsageTail(std::string Tail) { FUsageTail = std::move(Tail); }
  // Words shown after the options in the help.
  void SetFooter(std::string Footer) { FFooter = std::move(Footer); }
  // A line of the help's list of commands, after the options.
  void ListCommand(const std::string& Name, const std::string& Help) {
    FCommands.emplace_back(Name, Help);
  }

  // Reads Words (without the program's name). With StopAtOperand the options end at the first
  // word that is no option, which is not read (the tool's own options before a command);
  // with InOrder (POSIXLY_CORRECT) they end there too, and it and every word after it are
  // operands. The words of a secret option's value are overwritten with zeros once taken.
  ParseOutcome Parse(char* const* Words, size_t Count, bool StopAtOperand = false,
                     bool InOrder = false);

  // The option with the long name Long (without "--"); nullptr if there is none.
  const Option* Find(const std::string& Long) const;

  // The help: usage line, description, operands, options, commands, footer.
  std::string Help() const;
  const std::string& Description() const { return FDescription; }

 private:
  Option& Add(const std::string& Names, std::string ValueName, std::string Help);
  Option& AddOperand(const std::string& Name, std::string Help, bool Rest);
  Option* Long(std::string_view Name, std::string_view Word, std::string& Error);
  Option* Short(char Name);
  std::string Take(Option& O, std::string_view Value, bool HasValue);
  std::string TakeOperands(const std::vector<std::string_view>& Operands);
  std::string CheckRules() const;

  std::string FUsage, FDescription, FFooter, FUsageTail;
  std::vector<std::pair<std::string, std::string>> FCommands;
  std::vector<std::unique_ptr<Option>> FOptions;  // in the order declared; --help last
  std::vector<std::unique_ptr<Option>> FOperands;
  Option* FHelpOption = nullptr;
  Option* FVersionOption = nullptr;
  bool FHelpAsked = false, FVersionAsked = false;
};

}  // namespace norvane::tool
