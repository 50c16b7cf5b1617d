// What the age tests share: a writer driven through the C interface into memory, and the
// age client run as a child process (with a pseudo-terminal for the passphrase).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace norvane::age::test {

struct TWriteOptions {
  std::vector<std::string> Recipients;
  std::string Passphrase;  // used when not empty
  int Log2WorkFactor = 10;
  bool Armor = false;
  size_t Piece = 0;  // the size of each write call; 0: the whole text at once
};

// The age file of Text; fails the current test (and returns "") when a call fails.
std::string Encrypt(const std::string& Text, const TWriteOptions& Options);

// A text of Size bytes that differs from chunk to chunk.
std::string Pattern(size_t Size, uint32_t Seed);

// A fresh folder under the system's temporary folder, removed with the object.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

void WriteFile(const std::string& Path, const std::string& Bytes);
std::string ReadFile(const std::string& Path);

// Runs Argv (Argv[0] a path) with standard input from InputPath ("" for /dev/null) and
// standard output to OutputPath; standard error is kept in *Errors when given. Returns the
// exit status (128 + the signal for a signal).
int RunProgram(const std::vector<std::string>& Argv, const std::string& InputPath,
               const std::string& OutputPath, std::string* Errors = nullptr);

// Runs Argv on a new pseudo-terminal, answers each prompt that contains "passphrase" with
// Answer (once per prompt, at most Answers times) and returns the exit status; what the
// terminal showed goes to *Shown.
int RunWithTerminal(const std::vector<std::string>& Argv, const std::string& Answer, int Answers,
                    std::string* Shown);

}  // namespace norvane::age::test
