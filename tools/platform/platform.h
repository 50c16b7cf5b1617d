// The operating-system calls of the tool, behind one small interface, so that every
// sub-command's code is the same on each system. tools/platform_posix*.cpp implements it for
// POSIX systems. File descriptors are the C runtime's int descriptors on every system.
// Functions that can fail return false (or -1) and set Error to the system's error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace norvane::tool::platform {

// --- process set-up -------------------------------------------------------------------------

// Called once at the start of main: sets the locale for character classes (for QuoteName),
// puts the standard streams in binary mode, and installs the cleanup handler for every
// catchable signal whose default action ends the process and which the caller did not
// ignore. The handler removes the registered temporary files, restores a terminal whose
// echo is off, then ends the process by the same signal. Dispositions found ignored stay
// ignored, and nothing else changes them later. A standard descriptor (0, 1, 2) that is
// closed is opened on the null device first, so that no file the tool opens takes its
// number: standard input and output then fail every read and write as a closed one does
// ("Bad file descriptor"), standard error takes what is written and drops it.
void StartUp();

// Stops the process from writing a core file (and from being attached to by other
// processes of the same user), so that keys and plain text held in memory never reach
// a core file. Returns false when the system refused.
bool DisableCoreDumps();

// The number of processors the process may run on (at least 1).
unsigned CoreCount();

// The processors the process may run on, by the system's numbers, in increasing order;
// empty where the system does not say.
std::vector<unsigned> AllowedCores();

// Holds the calling thread to the processor Core (one of AllowedCores()) from now on.
// False when the system refused.
bool HoldThreadTo(unsigned Core);

// While Shown is true, a catchable terminating signal first clears the status line (the
// progress bar) that the tool keeps on standard error, a terminal.
void SetStatusLineShown(bool Shown);

// --- temporary files that signals remove ----------------------------------------------------

// Path is removed if a catchable terminating signal ends the process before Unregister.
// Up to a few files may be registered at once; false when no slot is free or the path is
// too long (the caller then refuses to go on).
bool RegisterTempFile(const std::string& Path);
void UnregisterTempFile(const std::string& Path);

// --- files ----------------------------------------------------------------------------------

enum class FileKind { Regular, Directory, Fifo, Device, Socket, Other };

struct FileInfo {
  FileKind Kind = FileKind::Other;
  uint64_t Device = 0;  // the file's identity: Device and Inode together
  uint64_t Inode = 0;
  uint64_t Links = 1;  // hard links
  uint32_t Owner = 0;
  uint32_t Group = 0;
  uint32_t Permissions = 0;  // the 12 permission bits (07777)
  int64_t Size = 0;
};

// Through symbolic links; false with Error (ENOENT for a missing file or a dangling link).
bool StatPath(const std::string& Path, FileInfo& Info, int& Error);
bool StatFd(int Fd, FileInfo& Info, int& Error);
// True when the calling user may write the file at Path (permissions and ACLs).
bool MayWrite(const std::string& Path);

// Where a path leads when its symbolic links are followed, even when the last one is
// dangling: the path of the file that writing through Path creates or replaces. Path
// itself when it is no link; false on a loop or an unreadable link. The walk stops at a
// name of an open descriptor (DescriptorOfName), which is then Resolved. A link in a
// sticky folder that everybody may write is followed only when the caller or the folder's
// owner owns it (the rule with which Linux protects such folders, fs.protected_symlinks):
// else false with Error EACCES, and Refused (when given) is the link's path.
bool ResolveLinks(const std::string& Path, std::string& Resolved, int& Error,
                  std::string* Refused = nullptr);

// The descriptor of this process that Path names: 0, 1 and 2 for /dev/stdin, /dev/stdout
// and /dev/stderr, N for /dev/fd/N, /proc/self/fd/N and /proc/PID/fd/N of this process;
// -1 for any other path (and on systems without such names). Writing to such a target
// means writing to the open descriptor: opening the name again would start a file that
// the descriptor appends to from its beginning, and replacing it would replace that file.
int DescriptorOfName(const std::string& Path);

int OpenRead(const std::string& Path, int& Error);
// Opens an existing non-regular file (a device, a FIFO) for writing, never creating one.
int OpenWriteExisting(const std::string& Path, int& Error);
bool CloseFd(int Fd, int& Error);
// A second descriptor for the same open file.
int DuplicateFd(int Fd, int& Error);

// Closes a descriptor when it goes out of scope.
class ScopedFd {
 public:
  explicit ScopedFd(int Fd) : FFd(Fd) {}
  ~ScopedFd() {
    int error;
    if (FFd >= 0) CloseFd(FFd, error);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;

 private:
  int FFd;
};

// Reads up to Count bytes (0 at the end); retries on interruption. -1 on failure.
int64_t ReadSome(int Fd, void* Buffer, size_t Count, int& Error);
// Exactly Count bytes from Offset of a regular file, unless it ends first: returns the
// count read, -1 on failure.
int64_t ReadAt(int Fd, void* Buffer, size_t Count, int64_t Offset, int& Error);
bool WriteAll(int Fd, const void* Data, size_t Count, int& Error);
// The current offset of a descriptor (standard input may be positioned inside a file).
int64_t CurrentOffset(int Fd);
bool IsTerminal(int Fd);
// True when Path names the terminal that Fd is on, by any name: the same terminal device
// (its device number), or the controlling terminal's own name (/dev/tty) while Fd is the
// controlling terminal. On Windows a process has one console: any console name is it.
bool IsTerminalOf(const std::string& Path, int Fd);
// The same for two descriptors (standard output redirected to /dev/tty and standard error
// on /dev/pts/N are one terminal).
bool SameTerminal(int Fd, int Other);

// Creates a new empty file ".BASE.norvane-XXXXXX" in Folder, readable and writable by the
// owner only, and registers it for removal on signals. Returns its descriptor, -1 on failure.
// BASE is Base cut short (at a character's start) when the name would be longer than the
// file system allows.
int CreateTempFile(const std::string& Folder, const std::string& Base, std::string& Path,
                   int& Error);

// Creates the file that is to become a target in Folder, readable and writable by the owner
// only from its creation. Where the system can, it has no name (Linux's O_TMPFILE): nothing
// of it remains when the process ends before NameTargetFile, even by SIGKILL, and Path is
// left empty. Elsewhere it is CreateTempFile's, and Path is its name.
int CreateTargetFile(const std::string& Folder, const std::string& Base, std::string& Path,
                     int& Error);
// Gives a file of CreateTargetFile that has no name yet CreateTempFile's name in Folder
// (registered for removal on signals), for ReplaceFile.
bool NameTargetFile(int Fd, const std::string& Folder, const std::string& Base, std::string& Path,
                    int& Error);
// Creates a file for a spool in Folder that is readable and writable by the owner only and
// never keeps a name: Linux's O_TMPFILE, else a new file removed at once after its creation
// (on Windows, one deleted when it is closed, also when the process is ended). Closing the
// descriptor frees it.
int CreateSpoolFile(const std::string& Folder, int& Error);
// Gives the file at Fd the permissions of Like, and its owner and group where the caller
// may (an owner it may not give is left as the caller, and the set-id bits are then
// dropped; OwnerKept tells whether owner and group are now Like's).
bool CopyAttributes(int Fd, const FileInfo& Like, bool& OwnerKept, int& Error);
bool SetPermissions(int Fd, uint32_t Permissions, int& Error);
// The permissions a new file gets (0666 less the umask on POSIX).
uint32_t NewFilePermissions();
bool SyncFd(int Fd, int& Error);
// Replaces Target by Temp in one step (the target is either the old or the new file,
// never missing or partial), and makes the change durable.
bool ReplaceFile(const std::string& Temp, const std::string& Target, int& Error);
bool RemoveFile(const std::string& Path);

// The folder for temporary files when no other is given: TMPDIR, else /tmp on POSIX.
std::string TempFolder();

// The system's text for an error number ("No such file or directory").
std::string ErrorText(int Error);

// --- random bytes ---------------------------------------------------------------------------

// Count bytes from the system's random source; false with Error when it cannot be read.
bool RandomBytes(void* Buffer, size_t Count, int& Error);

// --- the controlling terminal, for the key prompt -------------------------------------------

class Terminal {
 public:
  // The controlling terminal, whatever standard input and output are; nothing when the
  // process has none.
  static std::unique_ptr<Terminal> OpenControlling();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Writes Prompt, reads one line with echo off (at most MaxLength bytes are kept; the line
  // end is not), and restores echo, also when a signal ends the process meanwhile. Returns
  // false at the end of input before any byte was typed.
  bool ReadHidden(const std::string& Prompt, std::string& Line, size_t MaxLength);

 private:
  struct Impl;
  explicit Terminal(std::unique_ptr<Impl> State);
  std::unique_ptr<Impl> FImpl;
};

// --- names in messages ----------------------------------------------------------------------

// A file name as coreutils' messages show it (the shell-escape style of sha1sum and cat):
// bare when it holds only characters that need no quoting, otherwise in single quotes, with
// characters the locale cannot print as $'\ooo' (or $'\n', $'\t', ...), and a name with a
// single quote in double quotes when that needs no escapes. Colons are quoted too.
std::string QuoteName(const std::string& Name);

}  // namespace norvane::tool::platform
