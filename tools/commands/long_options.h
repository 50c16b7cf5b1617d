// The command line read as GNU getopt_long reads it, so that every command takes what
// coreutils' users type: unambiguous abbreviations of long options ("--ta" for "--tag"),
// "--name=value", clustered short options ("-bz", "-j4"), a value in the next word even when
// it starts with '-', and "--" before words that are no options. The options come from the
// commands' CLI11 definitions; CLI11 then parses the words this gives back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace norvane::tool {

struct OptionSpec {
  std::string Long;  // without "--"; empty when the option has a short name only
  char Short = 0;    // 0 when it has none
  bool TakesValue = false;
};

struct OptionScan {
  // Every option as "--NAME" or "--NAME=VALUE" ("-C", "-CVALUE" without a long name; an
  // empty value as "--NAME" and an empty word), then the other words in their order (behind
  // "--" when one starts with '-'), as getopt permutes them.
  std::vector<std::string> Words;
  // getopt's message for the first word it refuses ("unrecognized option '--bogus'"),
  // empty when all is well.
  std::string Error;
  // With StopAtWord: the index of the first word that is no option (Args.size() if none).
  size_t Stopped = 0;
};

// Reads Args against Options (in the order in which an ambiguous abbreviation lists its
// candidates). With StopAtWord the scan ends at the first word that is no option, as for
// the options before a command. With InOrder (getopt's order where POSIXLY_CORRECT is set)
// the options end at the first word that is no option: it and the words after it are given
// back as operands, not permuted.
OptionScan ScanOptions(const std::vector<OptionSpec>& Options, const std::vector<std::string>& Args,
                       bool StopAtWord, bool InOrder = false);

}  // namespace norvane::tool
