#include "commands/long_options.h"

namespace norvane::tool {
namespace {

// The option named by the text after "--" and before any '=': an exact name, else the one
// option whose name starts with it. Error tells why there is none.
const OptionSpec* FindLong(const std::vector<OptionSpec>& Options, const std::string& Word,
                           const std::string& Name, std::string& Error) {
  std::vector<const OptionSpec*> candidates;
  for (const OptionSpec& option : Options) {
    if (option.Long.empty()) continue;
    if (option.Long == Name) return &option;
    if (option.Long.compare(0, Name.size(), Name) == 0) candidates.push_back(&option);
  }
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) {
    Error = "unrecognized option '" + Word + "'";
    return nullptr;
  }
  Error = "option '" + Word + "' is ambiguous; possibilities:";
  for (const OptionSpec* option : candidates) Error += " '--" + option->Long + "'";
  return nullptr;
}

const OptionSpec* FindShort(const std::vector<OptionSpec>& Options, char Name) {
  for (const OptionSpec& option : Options) {
    if (option.Short == Name) return &option;
  }
  return nullptr;
}

// The option in the form CLI11 reads whatever the value: "--NAME=VALUE", which keeps a
// value that starts with '-', or "--NAME" and an empty word, as CLI11 takes "--NAME=" for
// no value at all.
void Emit(std::vector<std::string>& Words, const OptionSpec& Option, const std::string* Value) {
  std::string word = Option.Long.empty() ? std::string("-") + Option.Short : "--" + Option.Long;
  if (Value == nullptr) {
    Words.push_back(word);
  } else if (Value->empty()) {
    Words.push_back(word);
    Words.emplace_back();
  } else {
    Words.push_back(word + (Option.Long.empty() ? "" : "=") + *Value);
  }
}

}  // namespace

OptionScan ScanOptions(const std::vector<OptionSpec>& Options, const std::vector<std::string>& Args,
                       bool StopAtWord, bool InOrder) {
  OptionScan scan;
  auto fail = [&scan](std::string Message) {
    scan.Error = std::move(Message);
    scan.Words.clear();
    return scan;
  };
  std::vector<std::string> operands;  // the words that are no options, in their order
  size_t i = 0;
  for (; i < Args.size(); ++i) {
    const std::string& word = Args[i];
    if (word == "--") {
      if (StopAtWord) {
        ++i;
        break;
      }
      operands.insert(operands.end(), Args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                      Args.end());
      i = Args.size();
      break;
    }
    if (word.size() < 2 || word[0] != '-') {
      if (StopAtWord) break;
      if (InOrder) {
        operands.insert(operands.end(), Args.begin() + static_cast<std::ptrdiff_t>(i), Args.end());
        i = Args.size();
        break;
      }
      operands.push_back(word);
      continue;
    }
    if (word[1] == '-') {
      size_t equals = word.find('=');
      std::string name =
          word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      std::string error;
      const OptionSpec* option = FindLong(Options, word, name, error);
      if (option == nullptr) return fail(error);
      if (!option->TakesValue) {
        if (equals != std::string::npos) {
          return fail("option '--" + option->Long + "' doesn't allow an argument");
        }
        Emit(scan.Words, *option, nullptr);
      } else if (equals != std::string::npos) {
        std::string value = word.substr(equals + 1);
        Emit(scan.Words, *option, &value);
      } else if (i + 1 < Args.size()) {
        Emit(scan.Words, *option, &Args[++i]);
      } else {
        return fail("option '--" + option->Long + "' requires an argument");
      }
      continue;
    }
    // Short options, clustered: "-bz", "-j4", "-j 4".
    for (size_t c = 1; c < word.size(); ++c) {
      const OptionSpec* option = FindShort(Options, word[c]);
      if (option == nullptr) return fail(std::string("invalid option -- '") + word[c] + "'");
      if (!option->TakesValue) {
        Emit(scan.Words, *option, nullptr);
        continue;
      }
      if (c + 1 < word.size()) {
        std::string value = word.substr(c + 1);
        Emit(scan.Words, *option, &value);
      } else if (i + 1 < Args.size()) {
        Emit(scan.Words, *option, &Args[++i]);
      } else {
        return fail(std::string("option requires an argument -- '") + word[c] + "'");
      }
      break;
    }
  }
  // As getopt permutes them: the options first, then the other words, all behind "--" when
  // one of them starts with '-', so that CLI11 takes none for an option.
  bool dashed = false;
  for (const std::string& operand : operands)
    dashed = dashed || (operand.size() > 1 && operand[0] == '-');
  if (dashed) scan.Words.emplace_back("--");
  scan.Words.insert(scan.Words.end(), operands.begin(), operands.end());
  scan.Stopped = i;
  return scan;
}

}  // namespace norvane::tool
