// Input: a named file or standard input ("-"), read at any offset. A regular file is read
// where it lies, in fixed memory; anything else (a pipe, a terminal) is read into memory
// first, since the formats need its length and its end before its start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace norvane::tool {

class Input {
 public:
  virtual ~Input() = default;
  // The name for messages: the path, or "standard input".
  const std::string& Name() const { return FName; }
  virtual int64_t Size() const = 0;
  // Exactly Count bytes from Offset, which lie inside the input; raises ToolError (IoError).
  virtual void ReadAt(int64_t Offset, void* Buffer, size_t Count) = 0;
  // Device and inode of a file, to notice an output that would overwrite the input.
  virtual bool Identity(uint64_t& Device, uint64_t& Inode) const = 0;
  // The whole input as bytes.
  std::string ReadAll();

 protected:
  explicit Input(std::string Name) : FName(std::move(Name)) {}

 private:
  std::string FName;
};

// Opens Path, or standard input for "-" or an empty path. Raises ToolError (IoError) with
// the system's message, for instance "missing.txt: No such file or directory".
std::unique_ptr<Input> OpenInput(const std::string& Path);

// An input held in memory.
std::unique_ptr<Input> MemoryInput(std::string Name, std::string Bytes);

}  // namespace norvane::tool
