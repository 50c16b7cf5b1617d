// The tool's option parser on its own: the words of a command line read as getopt_long reads
// them, the refusals in its words, the rules a table declares, the secrets wiped from the
// command line, and the help written from the table.
#include "options/option_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using norvane::tool::OneOf;
using norvane::tool::OptionTable;
using norvane::tool::ParseOutcome;
using norvane::tool::Secret;

// A table like the commands' own, which writes what it takes into a log: "name" for a flag,
// "name=value" for a value, "@operand" for an operand, in the order taken.
struct Logged {
  std::vector<std::string> Log;
  std::vector<std::string> Files;
  Secret Key;
  bool HaveKey = false;
  std::unique_ptr<OptionTable> Table = std::make_unique<OptionTable>("norvane t", "A test table");

  Logged() {
    auto flag = [this](const char* Names, const char* Name) {
      Table->CallFlag(Names, "help of " + std::string(Name), [this, Name] { Log.push_back(Name); });
    };
    auto value = [this](const char* Names, const char* Name) {
      return &Table->Call(Names, "V", "help of " + std::string(Name),
                          [this, Name](const std::string& V) { Log.push_back(Name + ("=" + V)); });
    };
    flag("-c,--check", "check");
    flag("-b,--binary", "binary");
    flag("-z,--zero", "zero");
    flag("--tag", "tag");
    value("--tag-name", "tag-name");
    flag("--text", "text");
    value("-j,--jobs", "jobs");
    value("-o,--output", "output");
    value("--mode", "mode")->Check(OneOf({"ecb", "cbc"}));
    value("-R", "R");
    value("--key-file", "key-file")->Excludes("--key");
    Table->SecretText("--key", Key, HaveKey, "TEXT", "the key");
    Table->Operands("FILE", Files, "files");
  }

  ParseOutcome Parse(std::vector<std::string> Words, bool InOrder = false) {
    FWords = std::move(Words);
    std::vector<char*> argv;
    for (std::string& w : FWords) argv.push_back(w.data());
    ParseOutcome outcome = Table->Parse(argv.data(), argv.size(), false, InOrder);
    for (const std::string& f : Files) Log.push_back("@" + f);
    return outcome;
  }
  // The words as the parse left them.
  const std::vector<std::string>& Words() const { return FWords; }

 private:
  std::vector<std::string> FWords;
};

std::string Joined(const std::vector<std::string>& Log) {
  std::string text;
  for (const std::string& entry : Log) text += (text.empty() ? "" : " ") + entry;
  return text;
}

struct Case {
  std::vector<std::string> Words;
  bool InOrder;
  std::string Log;    // what was taken, when the words are taken
  std::string Error;  // the refusal, when they are not
};

TEST(OptionTable, ReadsWordsAsGetoptLong) {
  const Case cases[] = {
      // Exact names, unambiguous abbreviations, an exact name that is also a prefix.
      {{"--check", "--bin", "--z"}, false, "check binary zero", ""},
      {{"--tag", "--tag-n", "x", "--te"}, false, "tag tag-name=x text", ""},
      {{"--ta"}, false, "", "option '--ta' is ambiguous; possibilities: '--tag' '--tag-name'"},
      {{"--t=1"},
       false,
       "",
       "option '--t=1' is ambiguous; possibilities: '--tag' '--tag-name' '--text'"},
      {{"--bogus"}, false, "", "unrecognized option '--bogus'"},
      {{"--bogus=1"}, false, "", "unrecognized option '--bogus=1'"},
      {{"--h=x"}, false, "", "option '--help' doesn't allow an argument"},
      {{"--ch=yes"}, false, "", "option '--check' doesn't allow an argument"},
      // Values: after '=', empty after '=', in the next word even when it starts with '-'.
      {{"--jobs=4", "--out=", "--output", "-x", "--jo", "--"},
       false,
       "jobs=4 output= output=-x jobs=--",
       ""},
      {{"--jobs"}, false, "", "option '--jobs' requires an argument"},
      {{"--jo"}, false, "", "option '--jobs' requires an argument"},
      // Short options: clustered, with the value in the same word or the next.
      {{"-bz", "-j4", "-j", "5", "-bj", "-1", "-cR", "r"},
       false,
       "binary zero jobs=4 jobs=5 binary jobs=-1 check R=r",
       ""},
      {{"-bY"}, false, "", "invalid option -- 'Y'"},
      {{"-bj"}, false, "", "option requires an argument -- 'j'"},
      // Operands: permuted behind the options; "-" is one; "--" ends the options.
      {{"a", "-c", "-", "b", "--zero"}, false, "check zero @a @- @b", ""},
      {{"-c", "--", "-z", "--check", "a"}, false, "check @-z @--check @a", ""},
      // Options begin with '-' on every system: "/c" is a file name, also on Windows.
      {{"/c", "-c", "/check"}, false, "check @/c @/check", ""},
      // In getopt's order (POSIXLY_CORRECT): the options end at the first operand.
      {{"-c", "a", "-z", "--bogus"}, true, "check @a @-z @--bogus", ""},
      {{"-c", "--", "--zero"}, true, "check @--zero", ""},
      // Checks run as the value is read; exclusions once all words are read.
      {{"--mode", "cbc", "--mode=ecb"}, false, "mode=cbc mode=ecb", ""},
      {{"--mode", "xts"}, false, "", "--mode: xts not in {ecb,cbc}"},
      {{"--key-file", "f", "--key", "k"}, false, "", "--key-file excludes --key"},
  };
  for (const Case& c : cases) {
    Logged table;
    const ParseOutcome outcome = table.Parse(c.Words, c.InOrder);
    const std::string words = Joined(c.Words);
    EXPECT_EQ(outcome.Error, c.Error) << words;
    if (c.Error.empty()) {
      EXPECT_EQ(Joined(table.Log), c.Log) << words;
    }
    EXPECT_EQ(outcome.Asked, ParseOutcome::Ask::Run) << words;
  }
}

TEST(OptionTable, StopsAtTheFirstOperandForTheToolsOwnOptions) {
  const struct {
    std::vector<std::string> Words;
    size_t Stopped;
    ParseOutcome::Ask Asked;
  } cases[] = {
      {{"encrypt", "--version"}, 0, ParseOutcome::Ask::Run},
      {{"--", "encrypt", "-x"}, 1, ParseOutcome::Ask::Run},
      {{"--vers", "encrypt"}, 0, ParseOutcome::Ask::Version},
      {{"-h"}, 0, ParseOutcome::Ask::Help},
      {{}, 0, ParseOutcome::Ask::Run},
  };
  for (const auto& c : cases) {
    OptionTable table("norvane", "");
    table.Version("the version");
    std::vector<std::string> words = c.Words;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const ParseOutcome outcome = table.Parse(argv.data(), argv.size(), true);
    EXPECT_EQ(outcome.Error, "") << Joined(c.Words);
    EXPECT_EQ(outcome.Asked, c.Asked) << Joined(c.Words);
    if (c.Asked == ParseOutcome::Ask::Run) {
      EXPECT_EQ(outcome.Stopped, c.Stopped) << Joined(c.Words);
    }
  }
}

TEST(OptionTable, HelpEndsTheWordsAsCoreutilsDoes) {
  Logged table;
  // What follows --help is not read: neither the unknown option nor the exclusion counts.
  const ParseOutcome outcome =
      table.Parse({"-c", "--key-file", "f", "--he", "--bogus", "--key", "k"});
  EXPECT_EQ(outcome.Error, "");
  EXPECT_EQ(outcome.Asked, ParseOutcome::Ask::Help);
  EXPECT_FALSE(table.HaveKey);
  // An error before --help wins.
  Logged early;
  EXPECT_EQ(early.Parse({"--bogus", "--help"}).Error, "unrecognized option '--bogus'");
}

// A table with an operand that must be given and one that may be.
struct WithOperands {
  std::string Mode = "cbc", Action, File = "-";
  std::vector<std::string> Recipients;
  bool Armor = false;
  OptionTable Table{"norvane t", ""};

  WithOperands() {
    Table.Text("--mode", Mode, "MODE", "");
    Table.List("-r,--recipient", Recipients, "R", "");
    Table.Flag("-a,--armor", Armor, "");
    Table.Operand("ACTION", Action, "").Required().Check(OneOf({"encrypt", "decrypt"}));
    Table.Operand("FILE", File, "");
  }
  std::string Parse(std::vector<std::string> Words) {
    std::vector<char*> argv;
    for (std::string& w : Words) argv.push_back(w.data());
    return Table.Parse(argv.data(), argv.size()).Error;
  }
};

TEST(OptionTable, CountsValuesAndOperands) {
  WithOperands t;
  EXPECT_EQ(t.Parse({"encrypt", "--mode", "ecb", "-r", "a", "in", "--recipient=b", "-ar", "c",
                     "--mode=ofb"}),
            "");
  EXPECT_EQ(t.Mode, "ofb");  // the last one given counts
  EXPECT_EQ(t.Table.Find("mode")->Count(), 2u);
  EXPECT_EQ(t.Table.Find("mode")->Value(), "ofb");
  EXPECT_EQ(t.Recipients, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(t.Armor);
  EXPECT_EQ(t.Action, "encrypt");
  EXPECT_EQ(t.File, "in");
  EXPECT_EQ(t.Table.Find("bogus"), nullptr);

  const struct {
    std::vector<std::string> Words;
    std::string Error;
  } refused[] = {
      {{}, "ACTION is required"},
      {{"-a"}, "ACTION is required"},
      {{"scramble"}, "ACTION: scramble not in {encrypt,decrypt}"},
      {{"decrypt", "in", "x y"}, "extra operand 'x y'"},
  };
  for (const auto& r : refused) {
    WithOperands fresh;
    EXPECT_EQ(fresh.Parse(r.Words), r.Error) << Joined(r.Words);
  }
}

TEST(OptionTable, TakesASecretOutOfTheCommandLine) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{"--key", "s3cret-key"},
                                                {"--key=s3cret-key"},
                                                {"--key", "first-key", "--key=s3cret-key"}}) {
    Logged table;
    ASSERT_EQ(table.Parse(words).Error, "") << Joined(words);
    EXPECT_TRUE(table.HaveKey);
    EXPECT_EQ(table.Key.Value(), "s3cret-key");
    EXPECT_EQ(table.Table->Find("key")->Value(), "") << "a secret's value is kept in one place";
    // The command line's words hold the keys no longer.
    for (const std::string& w : table.Words()) {
      EXPECT_EQ(w.find("s3cret"), std::string::npos) << Joined(words);
      EXPECT_EQ(w.find("first"), std::string::npos) << Joined(words);
    }
  }
}

TEST(OptionTable, WritesItsHelp) {
  Logged table;
  table.Table->SetFooter("The footer.");
  const std::string help = table.Table->Help();
  EXPECT_EQ(help.rfind("Usage: norvane t [OPTION]... [FILE]...\nA test table\n", 0), 0u) << help;
  for (const char* line :
       {"\n  FILE                        files\n",
        "\n  -c, --check                 help of check\n",
        "\n      --tag-name=V            help of tag-name\n",
        "\n  -R V                        help of R\n", "\n      --key=TEXT              the key\n",
        "\n  -h, --help                  Print this help message and exit\n"
        "\nThe footer.\n"}) {
    EXPECT_NE(help.find(line), std::string::npos) << line << "\nin:\n" << help;
  }
}

}  // namespace
