// Output: standard output, or a file written all or nothing. A file is written to a
// temporary file in the target's folder, which Commit renames over the target; without
// Commit (a failure, an exception, a signal) the temporary file is removed and the target
// is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace norvane::tool {

class Input;

struct OutputOptions {
  bool Binary = true;             // refuse to write it to a terminal
  bool InPlace = false;           // the target is the input itself
  const Input* Source = nullptr;  // the input, so that it is never overwritten by accident
};

class Output {
 public:
  // "-" or an empty path: standard output. Raises ToolError: Usage when the target is the
  // input without InPlace, or binary output would go to a terminal; IoError when the
  // temporary file cannot be created.
  static std::unique_ptr<Output> Open(const std::string& Path, const OutputOptions& Options);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  const std::string& Name() const { return FName; }
  bool IsFile() const { return !FTempPath.empty(); }
  // The temporary file that Commit renames over the target (empty for standard output).
  const std::string& TempPath() const { return FTempPath; }
  void Write(const void* Data, size_t Count);
  // Flushes, and for a file: syncs it and renames it over the target.
  void Commit();

 private:
  Output(std::string Name, int Fd, std::string TempPath, std::string TargetPath);
  void Flush();

  std::string FName;
  int FFd;
  std::string FTempPath;  // empty for standard output
  std::string FTargetPath;
  std::vector<char> FBuffer;
  bool FCommitted = false;
  bool FOwnsFd = false;  // a device or FIFO opened by name, closed by this object
};

}  // namespace norvane::tool
