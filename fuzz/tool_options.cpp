// The tool's reading of a command line (ScanOptions) on any words (the input split at zero
// bytes; the first byte's bit 0 asks to stop at the first word that is no option, bit 1 for
// getopt's order under POSIXLY_CORRECT), against a
// table like the commands' own: long options with and without values, short aliases, a short
// option of its own, and names that share a prefix. What it gives back is a command line in
// its plain form: scanning that again gives it unchanged and no error. A refusal gives no
// words and one of getopt's messages.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/long_options.h"
#include "fuzz/support/fuzz_support.h"

using norvane::tool::OptionScan;
using norvane::tool::OptionSpec;
using norvane::tool::ScanOptions;

namespace {

const std::vector<OptionSpec> kOptions = {
    {"check", 'c', false}, {"jobs", 'j', true},  {"key-file", 'k', true},  {"key", 0, true},
    {"quiet", 'q', false}, {"quick", 0, false},  {"output", 'o', true},    {"", 'R', true},
    {"tag", 0, false},     {"text", 't', false}, {"expect-sha1", 0, true}, {"in-place", 0, false},
};

bool IsGetoptMessage(const std::string& Error) {
  for (const char* Start : {"unrecognized option '", "option '", "invalid option -- '",
                            "option requires an argument -- '"}) {
    if (Error.rfind(Start, 0) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  norvane::fuzz::TAllocationCap Cap;
  norvane::fuzz::TInput In(Data, Size);
  const uint8_t Flags = In.Byte();
  const bool StopAtWord = (Flags & 1) != 0;
  const bool InOrder = (Flags & 2) != 0;
  const std::string Rest = In.Rest();
  std::vector<std::string> Args;
  size_t From = 0;
  for (size_t Zero; (Zero = Rest.find('\0', From)) != std::string::npos; From = Zero + 1) {
    Args.push_back(Rest.substr(From, Zero - From));
  }
  if (From < Rest.size()) Args.push_back(Rest.substr(From));

  const OptionScan Scan = ScanOptions(kOptions, Args, StopAtWord, InOrder);
  if (!Scan.Error.empty()) {
    FUZZ_CHECK(Scan.Words.empty());
    FUZZ_CHECK(IsGetoptMessage(Scan.Error));
    return 0;
  }
  FUZZ_CHECK(Scan.Stopped <= Args.size());
  if (StopAtWord) return 0;  // the words after the stop are not scanned, and not given back
  const OptionScan Again = ScanOptions(kOptions, Scan.Words, false, InOrder);
  FUZZ_CHECK(Again.Error.empty());
  FUZZ_CHECK(Again.Words == Scan.Words);
  return 0;
}
