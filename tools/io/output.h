// Output: standard output, or a file written all or nothing. A file is written to a new
// file in the target's folder, readable by the caller alone, that has no name where the
// system allows (Linux's O_TMPFILE; elsewhere ".NAME.norvane-XXXXXX"); Commit gives it a
// name and renames it over the target. Without Commit (a failure, an exception, a signal)
// the new file goes and the target is left as it was. A target that is no regular file is
// written directly: a device or FIFO through its name, and a name of an open descriptor
// (/dev/stdout, /dev/stderr, /dev/fd/N) through that descriptor, so that a log that
// standard output is redirected to keeps what came before and after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace norvane::tool {

class Input;
class TextDigest;
namespace platform {
struct FileInfo;
}

struct OutputOptions {
  bool Binary = true;             // refuse to write it to a terminal
  bool InPlace = false;           // the target is the input itself
  bool Force = false;             // replace a read-only or multiply linked target
  const Input* Source = nullptr;  // the input, so that it is never overwritten by accident
  bool Named = false;             // the new file needs a name from the start (TempPath)
};

class Output {
 public:
  // "-": standard output. Raises ToolError: Usage when the target is the input without
  // InPlace, binary output would go to a terminal, or the target is read-only or has
  // other hard links without Force; IoError when the new file cannot be created, or when
  // Path leads through a symbolic link that the sticky-folder rule refuses to follow
  // (platform::ResolveLinks).
  static std::unique_ptr<Output> Open(const std::string& Path, const OutputOptions& Options);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  const std::string& Name() const { return FName; }
  // True when Commit replaces a file (false for standard output and direct writes).
  bool IsFile() const { return !FTargetPath.empty(); }
  // The new file that Commit renames over the target: empty for standard output, direct
  // writes, and a new file that has no name yet (unless OutputOptions.Named).
  const std::string& TempPath() const { return FTempPath; }
  // The folder that the output goes to (for a spool file beside it).
  void Write(const void* Data, size_t Count);
  // The bytes handed to the system so far (Write buffers; a failure drops the buffer).
  int64_t Sent() const { return FSent; }
  // Everything written from now on also goes to Digest (not owned; null for none).
  void SetDigest(TextDigest* Digest) { FDigest = Digest; }
  // Flushes, and for a file: syncs it and renames it over the target.
  void Commit();

 private:
  Output(std::string Name, int Fd);
  static std::unique_ptr<Output> OpenDescriptor(const std::string& Path, int Descriptor,
                                                const OutputOptions& Options);
  static void CheckNotInput(const std::string& Path, const platform::FileInfo& Target, bool Exists,
                            const OutputOptions& Options);
  void Flush();

  std::string FName;
  int FFd;
  std::string FTempPath;    // empty for standard output, direct writes, and no name yet
  std::string FTargetPath;  // empty for standard output and direct writes
  std::string FFolder = ".";
  struct Attributes;
  std::unique_ptr<Attributes> FOld;
  std::vector<char> FBuffer;
  TextDigest* FDigest = nullptr;
  int64_t FSent = 0;
  bool FCommitted = false;
  bool FOwnsFd = false;
};

// Folder and last component of a path ("." for a bare name).
std::string FolderOf(const std::string& Path);
std::string BaseOf(const std::string& Path);

}  // namespace norvane::tool
