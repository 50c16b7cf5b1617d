// Input: a named file or standard input ("-"), read at any offset. A regular file is read
// where it lies, in fixed memory; anything else (a pipe, a terminal, a device) is first
// copied to a spool (io/spool.h), since the formats need its length and its end before its start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/secret.h"
#include "platform/platform.h"

namespace norvane::tool {

class Input {
 public:
  virtual ~Input() = default;
  // The name for messages: the path, or "standard input".
  const std::string& Name() const { return FName; }
  virtual int64_t Size() const = 0;
  // Exactly Count bytes from Offset, which lie inside the input; raises ToolError (IoError).
  // Bytes inside the kept start (KeepStart) come from memory.
  void ReadAt(int64_t Offset, void* Buffer, size_t Count);
  // Reads the input's first Count bytes (all of it when it is shorter) and keeps them, so
  // that a later read inside them (the header once more) does not read the file again.
  // Called before other threads read the input; the bytes are wiped with the input.
  const std::string& KeepStart(size_t Count);
  // True when several threads may call ReadAt at once (a regular file read by position);
  // otherwise the reads must take turns (a spool deciphers its bytes with one state).
  virtual bool ReadsInParallel() const { return false; }
  // Device and inode of a file, to notice an output that would overwrite the input.
  virtual bool Identity(uint64_t& Device, uint64_t& Inode) const = 0;

 protected:
  explicit Input(std::string Name) : FName(std::move(Name)) {}
  // ReadAt's reads of the input itself.
  virtual void ReadStored(int64_t Offset, void* Buffer, size_t Count) = 0;

 private:
  std::string FName;
  Secret FStart;  // the first bytes, when kept
};

// A name as messages show it: "standard input" and "standard output" as they are (never
// quoted), any other name quoted as coreutils does.
std::string NameForMessage(const std::string& Name);

// The regular file Path, already open as Fd (which the input then owns) and described by
// Info: read where it lies, with no second open.
std::unique_ptr<Input> RegularFileInput(int Fd, const std::string& Path,
                                        const platform::FileInfo& Info);

// Opens Path, or standard input for "-". Raises ToolError (IoError) with the system's
// message, for instance "missing.txt: No such file or directory"; an empty name is a
// missing file, as for cat.
std::unique_ptr<Input> OpenInput(const std::string& Path);

}  // namespace norvane::tool
