// The files of the C interface's whole-file calls: a source checked to be a file of known
// size, and a target written all or nothing (a new file beside it, synced and renamed over
// it) or, for a device or a FIFO, directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace norvane::capi {

// Raises EFOpenError "Cannot open file "<name>". <reason>" unless Name is a regular file or a
// block device: a character device would read as an empty file, and opening a FIFO waits
// for a writer.
void CheckSourceFile(const std::string& Name);

class TFileTarget {
 public:
  // Nothing is done on disk until the first Write or Commit.
  explicit TFileTarget(std::string Name) : FName(std::move(Name)) {}
  // Without a Commit, a new file is removed and the target stays as it was.
  ~TFileTarget();
  TFileTarget(const TFileTarget&) = delete;
  TFileTarget& operator=(const TFileTarget&) = delete;

  // Raises EFCreateError when the target (or the new file beside it) cannot be created,
  // EWriteError when writing fails.
  void Write(const uint8_t* Data, size_t Count);
  // Makes the output the target's: syncs the new file, gives it the old target's permissions
  // and renames it over the target, then syncs the folder. Raises EFCreateError or
  // EWriteError.
  void Commit();

 private:
  void Open();
  [[noreturn]] void FailCreate(const std::string& Name, int Error);
  [[noreturn]] void FailWrite(const char* What, int Error);

  std::string FName;
  std::string FReplace;  // the file that Commit replaces; empty for a direct write
  std::string FTemp;     // the new file; empty for a direct write
  int FHandle = -1;
  bool FKeepMode = false;
  uint32_t FMode = 0;  // the old target's permissions
  uint64_t FOwner = 0;
  uint64_t FGroup = 0;
};

}  // namespace norvane::capi
