// Output: standard output, or a file written all or nothing. A file is written to a
// temporary file in the target's folder, which Commit renames over the target; without
// Commit (a failure, an exception, a signal) the temporary file is removed and the target
// is left as it was. A device or FIFO target is written directly.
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
  bool Force = false;             // replace a read-only or multiply linked target
  const Input* Source = nullptr;  // the input, so that it is never overwritten by accident
};

class Output {
 public:
  // "-": standard output. Raises ToolError: Usage when the target is the input without
  // InPlace, binary output would go to a terminal, or the target is read-only or has
  // other hard links without Force; IoError when the temporary file cannot be created.
  static std::unique_ptr<Output> Open(const std::string& Path, const OutputOptions& Options);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  const std::string& Name() const { return FName; }
  bool IsFile() const { return !FTempPath.empty(); }
  // The temporary file that Commit renames over the target (empty for standard output).
  const std::string& TempPath() const { return FTempPath; }
  // The folder that the output goes to (for a spool file beside it).
  const std::string& Folder() const { return FFolder; }
  void Write(const void* Data, size_t Count);
  // Flushes, and for a file: syncs it and renames it over the target.
  void Commit();

 private:
  Output(std::string Name, int Fd);
  void Flush();

  std::string FName;
  int FFd;
  std::string FTempPath;  // empty for standard output and direct writes
  std::string FTargetPath;
  std::string FFolder = ".";
  struct Attributes;
  std::unique_ptr<Attributes> FOld;
  std::vector<char> FBuffer;
  bool FCommitted = false;
  bool FOwnsFd = false;
};

// Folder and last component of a path ("." for a bare name).
std::string FolderOf(const std::string& Path);
std::string BaseOf(const std::string& Path);

}  // namespace norvane::tool
