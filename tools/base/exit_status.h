// The tool's exit statuses, all in one place, and the error that carries one up to main.
#pragma once

#include <stdexcept>
#include <string>

namespace norvane::tool {

enum class ExitStatus : int {
  Ok = 0,
  // sha1: a digest did not match, or a listed or named file could not be read (the statuses
  // of coreutils' sha1sum); any other command: an unexpected failure.
  Failure = 1,
  // Bad command line: unknown option, bad mode, bad IV hex, unusable key, missing key.
  Usage = 2,
  // decrypt: wrong key, or input that is not (or no longer) what encrypt wrote.
  BadInput = 3,
  // A file that cannot be opened, read or written.
  IoError = 4,
  // export-age in a build without the age writer (the Windows builds).
  Unavailable = 5,
};

// Thrown by the commands; main prints "norvane: <message>" and exits with the status.
class ToolError : public std::runtime_error {
 public:
  ToolError(ExitStatus Status, const std::string& Message)
      : std::runtime_error(Message), FStatus(Status) {}
  ExitStatus Status() const { return FStatus; }

 private:
  ExitStatus FStatus;
};

[[noreturn]] inline void Fail(ExitStatus Status, const std::string& Message) {
  throw ToolError(Status, Message);
}

}  // namespace norvane::tool
