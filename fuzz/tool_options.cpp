// The tool's option parser (OptionTable) on any words (the input split at zero bytes; the
// first byte's bit 0 asks to stop at the first word that is no option, bit 1 for getopt's
// order under POSIXLY_CORRECT), against a table like the commands' own: long options with
// and without values, short aliases, a short option of its own, a secret, and names that
// share a prefix. What it takes, written back as a command line in its plain form
// ("--NAME=VALUE" in the order given, then "--" and the operands), is taken again the same
// way. A refusal is one of getopt's messages.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "options/option_table.h"

using norvane::tool::OptionTable;
using norvane::tool::ParseOutcome;
using norvane::tool::Secret;

namespace {

// What a parse took: each option as its plain word, in order, and the operands.
struct Taken {
  std::vector<std::string> Options;
  std::vector<std::string> Operands;
  Secret Key;
  bool HaveKey = false;
};

std::unique_ptr<OptionTable> MakeTable(Taken& T) {
  auto Table = std::make_unique<OptionTable>("fuzz", "");
  auto Flag = [&](const char* Names, const char* Long) {
    Table->CallFlag(Names, "", [&T, Long] { T.Options.push_back(std::string("--") + Long); });
  };
  auto Value = [&](const char* Names, const char* Long) {
    Table->Call(Names, "V", "", [&T, Long](const std::string& V) {
      T.Options.push_back(std::string("--") + Long + "=" + V);
    });
  };
  Flag("-c,--check", "check");
  Value("-j,--jobs", "jobs");
  Value("-k,--key-file", "key-file");
  Flag("-q,--quiet", "quiet");
  Flag("--quick", "quick");
  Value("-o,--output", "output");
  Value("--tag-name", "tag-name");
  Flag("--tag", "tag");
  Flag("-t,--text", "text");
  Value("--expect-sha1", "expect-sha1");
  Flag("--in-place", "in-place");
  Table->SecretText("--key", T.Key, T.HaveKey, "TEXT", "");
  Table->Operands("FILE", T.Operands, "");
  return Table;
}

bool IsGetoptMessage(const std::string& Error) {
  for (const char* Start : {"unrecognized option '", "option '", "invalid option -- '",
                            "option requires an argument -- '"}) {
    if (Error.rfind(Start, 0) == 0) return true;
  }
  return false;
}

ParseOutcome Parse(OptionTable& Table, std::vector<std::string>& Words, bool Stop, bool InOrder) {
  std::vector<char*> Argv;
  for (std::string& W : Words) Argv.push_back(W.data());
  return Table.Parse(Argv.data(), Argv.size(), Stop, InOrder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  norvane::fuzz::TAllocationCap Cap;
  norvane::fuzz::TInput In(Data, Size);
  const uint8_t Flags = In.Byte();
  const bool StopAtOperand = (Flags & 1) != 0;
  const bool InOrder = (Flags & 2) != 0;
  const std::string Rest = In.Rest();
  std::vector<std::string> Args;
  size_t From = 0;
  for (size_t Zero; (Zero = Rest.find('\0', From)) != std::string::npos; From = Zero + 1) {
    Args.push_back(Rest.substr(From, Zero - From));
  }
  if (From < Rest.size()) Args.push_back(Rest.substr(From));

  Taken First;
  std::unique_ptr<OptionTable> Table = MakeTable(First);
  const ParseOutcome Outcome = Parse(*Table, Args, StopAtOperand, InOrder);
  if (!Outcome.Error.empty()) {
    FUZZ_CHECK(IsGetoptMessage(Outcome.Error));
    return 0;
  }
  FUZZ_CHECK(Outcome.Stopped <= Args.size());
  if (StopAtOperand || Outcome.Asked != ParseOutcome::Ask::Run) return 0;
  std::vector<std::string> Plain = First.Options;
  if (First.HaveKey) Plain.push_back("--key=" + First.Key.Value());
  Plain.emplace_back("--");
  Plain.insert(Plain.end(), First.Operands.begin(), First.Operands.end());
  Taken Second;
  std::unique_ptr<OptionTable> Again = MakeTable(Second);
  FUZZ_CHECK(Parse(*Again, Plain, false, InOrder).Error.empty());
  FUZZ_CHECK(Second.Options == First.Options);
  FUZZ_CHECK(Second.Operands == First.Operands);
  FUZZ_CHECK(Second.HaveKey == First.HaveKey && Second.Key.Value() == First.Key.Value());
  return 0;
}
