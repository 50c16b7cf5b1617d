#include "options/option_table.h"

#include <utility>

#include "platform/platform.h"

namespace norvane::tool {

OptionCheck OneOf(std::vector<std::string> Names) {
  return [Names = std::move(Names)](const std::string& Name, std::string& Value) -> std::string {
    for (const std::string& n : Names) {
      if (n == Value) return "";
    }
    std::string list;
    for (const std::string& n : Names) list += (list.empty() ? "" : ",") + n;
    return Name + ": " + Value + " not in {" + list + "}";
  };
}

std::string QuoteArgument(const std::string& Text) {
  std::string quoted = platform::QuoteName(Text);
  if (quoted.empty() || (quoted[0] != '\'' && quoted[0] != '"' && quoted[0] != '$')) {
    quoted = "'" + quoted + "'";
  }
  return quoted;
}

Option& Option::Check(OptionCheck C) {
  FChecks.push_back(std::move(C));
  return *this;
}

Option& Option::Excludes(const std::string& Other) {
  FExcludes.push_back(Other);
  return *this;
}

Option& Option::Required() {
  FRequired = true;
  return *this;
}

std::string Option::Name() const {
  if (FKind == Kind::Operand || FKind == Kind::Operands) return FValueName;
  return FLong.empty() ? std::string("-") + FShort : "--" + FLong;
}

OptionTable::OptionTable(std::string Usage, std::string Description)
    : FUsage(std::move(Usage)), FDescription(std::move(Description)) {
  FHelpOption = &Add("-h,--help", "", "Print this help message and exit");
  FHelpOption->FTake = [this](std::string&) { FHelpAsked = true; };
}

Option& OptionTable::Add(const std::string& Names, std::string ValueName, std::string Help) {
  auto option = std::make_unique<Option>();
  size_t start = 0;
  while (start < Names.size()) {
    size_t end = Names.find(',', start);
    if (end == std::string::npos) end = Names.size();
    const std::string name = Names.substr(start, end - start);
    if (name.compare(0, 2, "--") == 0) {
      option->FLong = name.substr(2);
    } else if (name.size() == 2 && name[0] == '-') {
      option->FShort = name[1];
    }
    start = end + 1;
  }
  option->FValueName = std::move(ValueName);
  option->FKind = option->FValueName.empty() ? Option::Kind::Flag : Option::Kind::Text;
  option->FHelp = std::move(Help);
  // --help stays the last, as getopt's tables list it.
  auto at = FHelpOption != nullptr ? FOptions.end() - 1 : FOptions.end();
  return **FOptions.insert(at, std::move(option));
}

Option& OptionTable::Flag(const std::string& Names, bool& Target, std::string Help) {
  Option& o = Add(Names, "", std::move(Help));
  o.FTake = [&Target](std::string&) { Target = true; };
  return o;
}

Option& OptionTable::Text(const std::string& Names, std::string& Target, std::string ValueName,
                          std::string Help) {
  Option& o = Add(Names, std::move(ValueName), std::move(Help));
  o.FTake = [&Target](std::string& Value) { Target = Value; };
  return o;
}

Option& OptionTable::List(const std::string& Names, std::vector<std::string>& Target,
                          std::string ValueName, std::string Help) {
  Option& o = Add(Names, std::move(ValueName), std::move(Help));
  o.FTake = [&Target](std::string& Value) { Target.push_back(Value); };
  return o;
}

Option& OptionTable::Call(const std::string& Names, std::string ValueName, std::string Help,
                          std::function<void(const std::string& Value)> Take) {
  Option& o = Add(Names, std::move(ValueName), std::move(Help));
  o.FTake = [Take = std::move(Take)](std::string& Value) { Take(Value); };
  return o;
}

Option& OptionTable::CallFlag(const std::string& Names, std::string Help,
                              std::function<void()> Take) {
  Option& o = Add(Names, "", std::move(Help));
  o.FTake = [Take = std::move(Take)](std::string&) { Take(); };
  return o;
}

Option& OptionTable::SecretText(const std::string& Names, Secret& Target, bool& Given,
                                std::string ValueName, std::string Help) {
  Option& o = Add(Names, std::move(ValueName), std::move(Help));
  o.FSecret = true;
  o.FTakeSecret = [&Target, &Given](std::string_view Value) {
    // The holder's buffer is wiped before it takes the new value: an earlier one given
    // again is not left behind in memory that is freed.
    Target = Secret(Value.size());
    Target.Mutable().assign(Value.data(), Value.size());
    Given = true;
  };
  return o;
}

Option& OptionTable::Version(std::string Help) {
  Option& o = Add("--version", "", std::move(Help));
  o.FTake = [this](std::string&) { FVersionAsked = true; };
  FVersionOption = &o;
  return o;
}

Option& OptionTable::AddOperand(const std::string& Name, std::string Help, bool Rest) {
  auto operand = std::make_unique<Option>();
  operand->FKind = Rest ? Option::Kind::Operands : Option::Kind::Operand;
  operand->FValueName = Name;
  operand->FHelp = std::move(Help);
  FOperands.push_back(std::move(operand));
  return *FOperands.back();
}

Option& OptionTable::Operand(const std::string& Name, std::string& Target, std::string Help) {
  Option& o = AddOperand(Name, std::move(Help), false);
  o.FTake = [&Target](std::string& Value) { Target = Value; };
  return o;
}

Option& OptionTable::Operands(const std::string& Name, std::vector<std::string>& Target,
                              std::string Help) {
  Option& o = AddOperand(Name, std::move(Help), true);
  o.FTake = [&Target](std::string& Value) { Target.push_back(Value); };
  return o;
}

const Option* OptionTable::Find(const std::string& Long) const {
  for (const auto& o : FOptions) {
    if (o->FLong == Long) return o.get();
  }
  return nullptr;
}

// The option named by the text after "--" and before any '=': an exact name, else the one
// option whose name starts with it. Error tells why there is none.
Option* OptionTable::Long(std::string_view Name, std::string_view Word, std::string& Error) {
  std::vector<Option*> candidates;
  for (const auto& o : FOptions) {
    if (o->FLong.empty()) continue;
    if (o->FLong == Name) return o.get();
    if (std::string_view(o->FLong).substr(0, Name.size()) == Name) candidates.push_back(o.get());
  }
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) {
    Error = "unrecognized option '" + std::string(Word) + "'";
    return nullptr;
  }
  Error = "option '" + std::string(Word) + "' is ambiguous; possibilities:";
  for (const Option* o : candidates) Error += " '--" + o->FLong + "'";
  return nullptr;
}

Option* OptionTable::Short(char Name) {
  for (const auto& o : FOptions) {
    if (o->FShort == Name) return o.get();
  }
  return nullptr;
}

// One value of O (for a flag none): checked, then handed to the option's holder.
std::string OptionTable::Take(Option& O, std::string_view Value, bool HasValue) {
  ++O.FCount;
  if (O.FSecret) {
    O.FTakeSecret(Value);
    return "";
  }
  std::string value(HasValue ? Value : std::string_view());
  for (const OptionCheck& check : O.FChecks) {
    std::string error = check(O.Name(), value);
    if (!error.empty()) return error;
  }
  O.FValue = value;
  O.FTake(value);
  return "";
}

std::string OptionTable::TakeOperands(const std::vector<std::string_view>& Operands) {
  size_t next = 0;
  for (auto& operand : FOperands) {
    if (next == Operands.size()) break;
    do {
      std::string error = Take(*operand, Operands[next++], true);
      if (!error.empty()) return error;
    } while (operand->FKind == Option::Kind::Operands && next < Operands.size());
  }
  if (next < Operands.size()) return "extra operand " + QuoteArgument(std::string(Operands[next]));
  return "";
}

// What the options must fit: the operands that are required, the options that exclude
// one another (named in the order declared).
std::string OptionTable::CheckRules() const {
  for (const auto& operand : FOperands) {
    if (operand->FRequired && operand->FCount == 0) return operand->FValueName + " is required";
  }
  for (const auto& o : FOptions) {
    if (o->FCount == 0) continue;
    for (const std::string& other : o->FExcludes) {
      const Option* excluded = Find(other.substr(2));
      if (excluded != nullptr && excluded->FCount > 0) return o->Name() + " excludes " + other;
    }
  }
  return "";
}

ParseOutcome OptionTable::Parse(char* const* Words, size_t Count, bool StopAtOperand,
                                bool InOrder) {
  ParseOutcome outcome;
  auto asked = [&]() {
    if (FHelpAsked) outcome.Asked = ParseOutcome::Ask::Help;
    if (FVersionAsked) outcome.Asked = ParseOutcome::Ask::Version;
    return FHelpAsked || FVersionAsked;
  };
  std::vector<std::string_view> operands;  // the words that are no options, in their order
  size_t i = 0;
  for (; i < Count; ++i) {
    char* word = Words[i];
    const std::string_view text(word);
    if (text == "--") {
      ++i;
      if (!StopAtOperand) {
        for (; i < Count; ++i) operands.emplace_back(Words[i]);
      }
      break;
    }
    if (text.size() < 2 || text[0] != '-') {
      if (StopAtOperand) break;
      if (InOrder) {
        for (; i < Count; ++i) operands.emplace_back(Words[i]);
        break;
      }
      operands.push_back(text);
      continue;
    }
    if (text[1] == '-') {
      const size_t equals = text.find('=');
      const std::string_view name = text.substr(2, equals == text.npos ? text.npos : equals - 2);
      Option* found = Long(name, text, outcome.Error);
      if (found == nullptr) return outcome;
      Option& option = *found;
      char* value = nullptr;
      if (option.FKind == Option::Kind::Flag) {
        if (equals != text.npos) {
          outcome.Error = "option '--" + option.FLong + "' doesn't allow an argument";
          return outcome;
        }
      } else if (equals != text.npos) {
        value = word + equals + 1;
      } else if (i + 1 < Count) {
        value = Words[++i];
      } else {
        outcome.Error = "option '--" + option.FLong + "' requires an argument";
        return outcome;
      }
      outcome.Error = Take(option, value != nullptr ? value : "", value != nullptr);
      if (option.FSecret) WipeBytes(value, std::string_view(value).size());
      if (!outcome.Error.empty() || asked()) return outcome;
      continue;
    }
    // Short options, clustered: "-bz", "-j4", "-j 4".
    for (size_t c = 1; c < text.size(); ++c) {
      Option* found = Short(text[c]);
      if (found == nullptr) {
        outcome.Error = std::string("invalid option -- '") + text[c] + "'";
        return outcome;
      }
      Option& option = *found;
      if (option.FKind == Option::Kind::Flag) {
        outcome.Error = Take(option, "", false);
        if (!outcome.Error.empty() || asked()) return outcome;
        continue;
      }
      char* value = nullptr;
      if (c + 1 < text.size()) {
        value = word + c + 1;
      } else if (i + 1 < Count) {
        value = Words[++i];
      } else {
        outcome.Error = std::string("option requires an argument -- '") + text[c] + "'";
        return outcome;
      }
      outcome.Error = Take(option, value, true);
      if (option.FSecret) WipeBytes(value, std::string_view(value).size());
      if (!outcome.Error.empty() || asked()) return outcome;
      break;
    }
  }
  outcome.Stopped = i;
  if (StopAtOperand) return outcome;
  outcome.Error = TakeOperands(operands);
  if (outcome.Error.empty()) outcome.Error = CheckRules();
  return outcome;
}

}  // namespace norvane::tool
