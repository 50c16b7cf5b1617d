// A spool: bytes that have to be kept for a while (piped input, whose length and end the
// formats need before its start), in a file of their own that no one else can use. The
// file has no name (it is freed when the process ends, also by SIGKILL, on Linux and
// wherever the system removes an open file at once; see CreateSpoolFile) and holds only
// the bytes enciphered under a key that exists in this process's memory alone
// (SpoolCipher), so that none of them reaches the disk readable.
//
//   Spool spool(Folder, "standard input", Limit, ": too large ...");
//   spool.Write(Data, Count);                     // in order; refused beyond the limit
//   std::unique_ptr<Input> in = spool.Finish();   // read back at any offset
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/exit_status.h"

namespace norvane::tool {

class Input;

class Spool {
 public:
  // A new spool in Folder (empty: TMPDIR, or /tmp) for the input called Name in messages.
  // More than MaxSize bytes in all raise ToolError(TooLargeStatus) with the message
  // NameForMessage(Name) + TooLarge. Raises ToolError (IoError) when the file cannot be
  // created: "cannot create a spool file for NAME in FOLDER: REASON".
  Spool(const std::string& Folder, std::string Name, int64_t MaxSize = INT64_MAX,
        std::string TooLarge = ": too large", ExitStatus TooLargeStatus = ExitStatus::Usage);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Appends Count bytes (Data is left as it is). Raises ToolError: the limit above, or
  // IoError "spool file for NAME: REASON" when the file cannot be written (a full disk).
  void Write(const void* Data, size_t Count);
  int64_t Size() const;

  // Exactly Count bytes from Offset, which lie inside what was written.
  void ReadAt(int64_t Offset, void* Buffer, size_t Count);

  // The spool as an input (Input::Name() is the spool's Name): reads decipher, and the file
  // goes when the input is destroyed. The spool itself is then empty.
  std::unique_ptr<Input> Finish();

 private:
  struct State;
  explicit Spool(std::unique_ptr<State> From);
  std::unique_ptr<State> F;
};

// Where a command spools piped input for the target OutputPath: beside a regular file
// target (or a new one), so that the room it needs is on the target's file system; in
// TMPDIR (else /tmp) for standard output ("-"), a device, a FIFO, a socket or an open
// descriptor's name (/dev/stdout), whose folder may not be writable (/dev).
std::string SpoolFolderFor(const std::string& OutputPath);

}  // namespace norvane::tool
