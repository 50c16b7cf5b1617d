// The Windows side of tools/platform.h: process set-up, the console control handler and
// temporary files, files, random bytes. Strings are UTF-8 inside the tool and become UTF-16
// only at the calls to the system (platform_windows_text.h); the console prompt is in
// platform_windows_terminal.cpp, the wide entry point in platform_windows_main.cpp.
#include <windows.h>
// After windows.h:
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "platform/platform_windows_text.h"

// windows.h names ReplaceFileW so too; the interface's function is meant here.
#undef ReplaceFile

namespace norvane::tool::platform {
namespace {

// Registered temporary files; the console control handler runs on a thread of its own, so
// a lock guards them.
constexpr int kSlots = 4;
CRITICAL_SECTION gLock;
std::wstring gTempFiles[kSlots];
bool gTempUsed[kSlots];

// Descriptors of OpenRead, so that ReplaceFile can let go of an input that it replaces
// (--in-place): Windows renames nothing over a file that is open.
constexpr int kReadSlots = 8;
int gReadFds[kReadSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};

void ForgetReadFd(int Fd) {
  for (int& fd : gReadFds) {
    if (fd == Fd) fd = -1;
  }
}

// Set while the progress bar is on standard error, a console: the control handler blanks it.
volatile LONG gStatusLine = 0;

void ClearStatusLine() {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (err == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(err, &info)) return;
  COORD start = {0, info.dwCursorPosition.Y};
  DWORD written;
  FillConsoleOutputCharacterW(err, L' ', static_cast<DWORD>(info.dwSize.X), start, &written);
  SetConsoleCursorPosition(err, start);
}

BOOL WINAPI OnConsoleControl(DWORD Event) {
  switch (Event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  EnterCriticalSection(&gLock);
  // The files are open with FILE_SHARE_DELETE: each goes when the process's handles close.
  for (int i = 0; i < kSlots; ++i) {
    if (gTempUsed[i]) DeleteFileW(gTempFiles[i].c_str());
  }
  detail::RestoreConsole();
  if (gStatusLine != 0) ClearStatusLine();
  // The status with which Windows ends a program at Ctrl-C; the lock is never released, so
  // the main thread cannot commit a file meanwhile.
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

class Locked {
 public:
  Locked() { EnterCriticalSection(&gLock); }
  ~Locked() { LeaveCriticalSection(&gLock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

HANDLE HandleOf(int Fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(Fd));
}

// A descriptor of the C runtime for a handle of CreateFileW; the handle is closed on failure.
int DescriptorOf(HANDLE Handle, int Flags, int& Error) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(Handle), Flags | _O_BINARY);
  if (fd < 0) {
    Error = EMFILE;
    CloseHandle(Handle);
  }
  return fd;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool FillFromHandle(HANDLE Handle, FileInfo& Info, int& Error) {
  DWORD type = GetFileType(Handle);
  Info = FileInfo{};
  if (type == FILE_TYPE_CHAR) {
    Info.Kind = FileKind::Device;
    Info.Permissions = 0666;
    return true;
  }
  if (type == FILE_TYPE_PIPE) {
    Info.Kind = FileKind::Fifo;
    Info.Permissions = 0666;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION data;
  if (!GetFileInformationByHandle(Handle, &data)) {
    Error = detail::ErrnoOf(GetLastError());
    return false;
  }
  bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  Info.Kind = directory ? FileKind::Directory : FileKind::Regular;
  Info.Device = data.dwVolumeSerialNumber;
  Info.Inode = (static_cast<uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
  Info.Links = data.nNumberOfLinks;
  // Windows has no permission bits: a read-only file reads as 0444, others as 0666.
  bool readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  Info.Permissions = directory ? 0777 : (readOnly ? 0444 : 0666);
  Info.Size =
      static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return true;
}

// The folder and the last name of a path, split at the last '\', '/' or drive colon.
void SplitPath(const std::string& Path, std::string& Folder, std::string& Base) {
  size_t cut = Path.find_last_of("\\/:");
  if (cut == std::string::npos) {
    Folder = ".";
    Base = Path;
  } else {
    // "C:" alone is the drive's current folder, "C:\" its root.
    Folder = Path.substr(0, Path[cut] == ':' || cut == 0 || Path[cut - 1] == ':' ? cut + 1 : cut);
    Base = Path.substr(cut + 1);
  }
}

// An antivirus scanner, the search indexer or a backup program may hold a file open for a
// moment without sharing it, and a file being deleted refuses to be opened until its last
// handle closes: the calls that meet such a file try again for a while (about 10 s in all)
// before they report it.
bool IsBusy(DWORD Code) {
  return Code == ERROR_SHARING_VIOLATION || Code == ERROR_LOCK_VIOLATION ||
         Code == ERROR_ACCESS_DENIED || Code == ERROR_DELETE_PENDING ||
         Code == ERROR_UNABLE_TO_REMOVE_REPLACED || Code == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
         Code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
}

constexpr int kBusyAttempts = 60;

// The pause before attempt Attempt (from 1): 10 ms, growing to 250 ms.
void WaitBeforeRetry(int Attempt) {
  DWORD ms = Attempt < 5 ? 10u * static_cast<DWORD>(Attempt) : 250u;
  Sleep(ms);
}

// CreateFileW, tried again while the file is busy. Access denied is mostly a lasting
// answer (the access control list, a folder); it is retried only when RetryDenied says so.
HANDLE CreateFileRetrying(const std::wstring& Path, DWORD Access, DWORD Share, DWORD Disposition,
                          DWORD Flags, bool RetryDenied) {
  for (int attempt = 1;; ++attempt) {
    HANDLE h = CreateFileW(Path.c_str(), Access, Share, nullptr, Disposition, Flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    DWORD code = GetLastError();
    bool busy = code == ERROR_ACCESS_DENIED ? RetryDenied : IsBusy(code);
    if (!busy || attempt >= kBusyAttempts) {
      SetLastError(code);
      return INVALID_HANDLE_VALUE;
    }
    WaitBeforeRetry(attempt);
  }
}

// ".BASE.norvane-SUFFIX" in Folder: Base cut short (at the start of a character) so that
// the name stays within the 255 characters that a name may have.
std::string TempName(const std::string& Folder, const std::string& Base,
                     const std::string& Suffix) {
  std::string folder, base;
  SplitPath(Folder == "." ? Base : Folder + "/" + Base, folder, base);
  const size_t extra = std::strlen("..norvane-") + Suffix.size();
  if (base.size() + extra > 255) {
    size_t keep = 255 - extra;
    while (keep > 1 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    base.resize(keep);
  }
  std::string prefix;
  if (folder != ".") {
    const char last = folder.back();
    prefix = folder + (last == ':' || last == '\\' || last == '/' ? "" : "\\");
  }
  return prefix + "." + base + ".norvane-" + Suffix;
}

// Six random letters of the 64 that names may hold on every file system.
bool RandomSuffix(std::string& Suffix, int& Error) {
  unsigned char random[6];
  if (!RandomBytes(random, sizeof random, Error)) return false;
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  Suffix.clear();
  for (unsigned char c : random) Suffix += kLetters[c & 63];
  return true;
}

}  // namespace

void StartUp() {
  InitializeCriticalSection(&gLock);
  // UTF-8 character classes for QuoteName where the C runtime has them; else the ANSI code
  // page's, and names outside ASCII are shown escaped.
  if (std::setlocale(LC_CTYPE, ".UTF8") == nullptr) std::setlocale(LC_CTYPE, "");
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
  detail::UseUtf8Console();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool DisableCoreDumps() {
  // No fault dialog and no Windows Error Reporting user interface for this process. A
  // machine set up to keep crash dumps (WER LocalDumps) still may: see docs/portability.md.
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  return true;
}

unsigned CoreCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

std::vector<unsigned> AllowedCores() {
  // The processors of the process's group (at most 64 of them).
  std::vector<unsigned> cores;
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    for (unsigned c = 0; c < sizeof(DWORD_PTR) * CHAR_BIT; ++c) {
      if ((process >> c) & 1) cores.push_back(c);
    }
  }
  return cores;
}

bool HoldThreadTo(unsigned Core) {
  if (Core >= sizeof(DWORD_PTR) * CHAR_BIT) return false;
  return SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << Core) != 0;
}

void SetStatusLineShown(bool Shown) {
  InterlockedExchange(&gStatusLine, Shown ? 1 : 0);
}

bool RegisterTempFile(const std::string& Path) {
  std::wstring wide;
  if (!detail::ToWide(Path, wide)) return false;
  Locked lock;
  for (int i = 0; i < kSlots; ++i) {
    if (gTempUsed[i]) continue;
    gTempFiles[i] = wide;
    gTempUsed[i] = true;
    return true;
  }
  return false;
}

void UnregisterTempFile(const std::string& Path) {
  std::wstring wide;
  if (!detail::ToWide(Path, wide)) return;
  Locked lock;
  for (int i = 0; i < kSlots; ++i) {
    if (gTempUsed[i] && gTempFiles[i] == wide) {
      gTempUsed[i] = false;
      gTempFiles[i].clear();
      return;
    }
  }
}

bool StatPath(const std::string& Path, FileInfo& Info, int& Error) {
  std::wstring wide;
  if (!detail::ToWide(Path, wide)) {
    Error = ENOENT;
    return false;
  }
  // No access but the attributes; a folder opens only with backup semantics.
  HANDLE h = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Error = detail::ErrnoOf(GetLastError());
    return false;
  }
  bool ok = FillFromHandle(h, Info, Error);
  CloseHandle(h);
  return ok;
}

bool StatFd(int Fd, FileInfo& Info, int& Error) {
  HANDLE h = HandleOf(Fd);
  if (h == INVALID_HANDLE_VALUE) {
    Error = EBADF;
    return false;
  }
  return FillFromHandle(h, Info, Error);
}

bool MayWrite(const std::string& Path) {
  std::wstring wide;
  if (!detail::ToWide(Path, wide)) return false;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  // The access control list decides the rest: an open for writing that changes nothing.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return true;
}

bool ResolveLinks(const std::string& Path, std::string& Resolved, int& Error, std::string*) {
  std::wstring wide;
  if (!detail::ToWide(Path, wide)) {
    Error = ENOENT;
    return false;
  }
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    Resolved = Path;
    return true;
  }
  // A symbolic link: the final path of the file that it leads to.
  HANDLE h = CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Error = detail::ErrnoOf(GetLastError());
    return false;
  }
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), 0);
  if (n >= final.size()) {
    final.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), 0);
  }
  DWORD lastError = GetLastError();
  CloseHandle(h);
  if (n == 0 || n >= final.size()) {
    Error = detail::ErrnoOf(lastError);
    return false;
  }
  final.resize(n);
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    final = L"\\" + final.substr(7);
  } else if (final.rfind(L"\\\\?\\", 0) == 0) {
    final = final.substr(4);
  }
  Resolved = detail::ToUtf8(final);
  return true;
}

int OpenRead(const std::string& Path, int& Error) {
  std::wstring wide;
  if (!detail::ToWide(Path, wide)) {
    Error = ENOENT;
    return -1;
  }
  // Others may read, write, rename and replace the file meanwhile, as on POSIX (--in-place
  // replaces the file that is open here).
  HANDLE h = CreateFileRetrying(wide, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                false);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    Error = folder ? EISDIR : detail::ErrnoOf(code);
    return -1;
  }
  int fd = DescriptorOf(h, _O_RDONLY, Error);
  if (fd >= 0) {
    Locked lock;
    for (int& slot : gReadFds) {
      if (slot < 0) {
        slot = fd;
        break;
      }
    }
  }
  return fd;
}

int OpenWriteExisting(const std::string& Path, int& Error) {
  std::wstring wide;
  if (!detail::ToWide(Path, wide)) {
    Error = ENOENT;
    return -1;
  }
  HANDLE h = CreateFileRetrying(wide, GENERIC_WRITE, kShareAll, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, false);
  if (h == INVALID_HANDLE_VALUE) {
    Error = detail::ErrnoOf(GetLastError());
    return -1;
  }
  return DescriptorOf(h, _O_WRONLY, Error);
}

bool CloseFd(int Fd, int& Error) {
  {
    Locked lock;
    ForgetReadFd(Fd);
  }
  if (_close(Fd) != 0) {
    Error = errno;
    return false;
  }
  return true;
}

int DuplicateFd(int Fd, int& Error) {
  int fd = _dup(Fd);
  if (fd < 0) Error = errno;
  return fd;
}

int64_t ReadSome(int Fd, void* Buffer, size_t Count, int& Error) {
  HANDLE h = HandleOf(Fd);
  if (h == INVALID_HANDLE_VALUE) {
    Error = EBADF;
    return -1;
  }
  DWORD want = Count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(Count);
  DWORD got = 0;
  if (!ReadFile(h, Buffer, want, &got, nullptr)) {
    DWORD code = GetLastError();
    // The writer of a pipe closed it: the end of the input, as on POSIX.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
    Error = detail::ErrnoOf(code);
    return -1;
  }
  return static_cast<int64_t>(got);
}

int64_t ReadAt(int Fd, void* Buffer, size_t Count, int64_t Offset, int& Error) {
  HANDLE h = HandleOf(Fd);
  if (h == INVALID_HANDLE_VALUE) {
    Error = EBADF;
    return -1;
  }
  // A read with an offset moves a synchronous handle's position: it is put back, so that
  // the descriptor behaves as with pread.
  LARGE_INTEGER zero{}, saved{};
  bool restore = SetFilePointerEx(h, zero, &saved, FILE_CURRENT) != 0;
  char* p = static_cast<char*>(Buffer);
  size_t done = 0;
  int64_t result = 0;
  int locked = 0;  // reads refused by another process's byte-range lock, in a row
  while (done < Count) {
    OVERLAPPED at{};
    uint64_t where = static_cast<uint64_t>(Offset) + done;
    at.Offset = static_cast<DWORD>(where & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    size_t left = Count - done;
    DWORD want = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!ReadFile(h, p + done, want, &got, &at)) {
      DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) break;
      // A backup program or another reader that locks a range for a moment is waited for.
      if (code == ERROR_LOCK_VIOLATION && ++locked < kBusyAttempts) {
        WaitBeforeRetry(locked);
        continue;
      }
      Error = detail::ErrnoOf(code);
      result = -1;
      break;
    }
    if (got == 0) break;
    done += got;
    locked = 0;
  }
  if (restore) SetFilePointerEx(h, saved, nullptr, FILE_BEGIN);
  return result < 0 ? -1 : static_cast<int64_t>(done);
}

bool WriteAll(int Fd, const void* Data, size_t Count, int& Error) {
  HANDLE h = HandleOf(Fd);
  if (h == INVALID_HANDLE_VALUE) {
    Error = EBADF;
    return false;
  }
  const char* p = static_cast<const char*>(Data);
  while (Count > 0) {
    DWORD want = Count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(Count);
    DWORD done = 0;
    if (!WriteFile(h, p, want, &done, nullptr)) {
      Error = detail::ErrnoOf(GetLastError());
      return false;
    }
    if (done == 0) {
      Error = EIO;
      return false;
    }
    p += done;
    Count -= done;
  }
  return true;
}

int64_t CurrentOffset(int Fd) {
  HANDLE h = HandleOf(Fd);
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) return -1;
  LARGE_INTEGER zero{}, at{};
  if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) return -1;
  return static_cast<int64_t>(at.QuadPart);
}

bool IsTerminal(int Fd) {
  // A console, not any character device: NUL is one too, and _isatty says yes to it.
  HANDLE h = HandleOf(Fd);
  DWORD mode;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool IsTerminalOf(const std::string& Path, int Fd) {
  // A device without an identity to compare (NUL) is not taken for the console.
  FileInfo out, on;
  int error = 0;
  if (!IsTerminal(Fd) || !StatPath(Path, out, error) || out.Kind != FileKind::Device ||
      !StatFd(Fd, on, error)) {
    return false;
  }
  return out.Device == on.Device && out.Inode == on.Inode && (out.Device != 0 || out.Inode != 0);
}

bool SameTerminal(int Fd, int Other) {
  // Consoles have no identity to compare, and a process has one: two consoles are it.
  FileInfo a, b;
  int error = 0;
  return IsTerminal(Fd) && IsTerminal(Other) && StatFd(Fd, a, error) && StatFd(Other, b, error) &&
         a.Device == b.Device && a.Inode == b.Inode;
}

int CreateTempFile(const std::string& Folder, const std::string& Base, std::string& Path,
                   int& Error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    if (!RandomSuffix(suffix, Error)) return -1;
    std::string temp = TempName(Folder, Base, suffix);
    std::wstring wide;
    if (!detail::ToWide(temp, wide)) {
      Error = ENOENT;
      return -1;
    }
    // Registered under the lock, so that Ctrl-C cannot come between creating and
    // registering it; FILE_SHARE_DELETE lets the control handler remove it while it is open.
    Locked lock;
    int slot = -1;
    for (int i = 0; i < kSlots && slot < 0; ++i) {
      if (!gTempUsed[i]) slot = i;
    }
    if (slot < 0) {
      Error = EMFILE;
      return -1;
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      // A name being deleted answers "access denied": another name then.
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
          code == ERROR_ACCESS_DENIED) {
        continue;
      }
      Error = detail::ErrnoOf(code);
      return -1;
    }
    gTempFiles[slot] = wide;
    gTempUsed[slot] = true;
    int fd = DescriptorOf(h, _O_RDWR, Error);
    if (fd < 0) {
      DeleteFileW(wide.c_str());
      gTempUsed[slot] = false;
      return -1;
    }
    Path = temp;
    return fd;
  }
  Error = EEXIST;
  return -1;
}

int CreateTargetFile(const std::string& Folder, const std::string& Base, std::string& Path,
                     int& Error) {
  // A file that ReplaceFileW can swap in needs a name from the start.
  return CreateTempFile(Folder, Base, Path, Error);
}

bool NameTargetFile(int, const std::string&, const std::string&, std::string&, int& Error) {
  Error = ENOTSUP;
  return false;
}

int CreateSpoolFile(const std::string& Folder, int& Error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    if (!RandomSuffix(suffix, Error)) return -1;
    std::wstring wide;
    if (!detail::ToWide(TempName(Folder, "spool", suffix), wide)) {
      Error = ENOENT;
      return -1;
    }
    // Deleted by the system when its last handle closes, also when the process is ended
    // from outside; kept in memory where the cache allows.
    HANDLE h = CreateFileW(
        wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
          code == ERROR_ACCESS_DENIED) {
        continue;
      }
      Error = detail::ErrnoOf(code);
      return -1;
    }
    return DescriptorOf(h, _O_RDWR, Error);
  }
  Error = EEXIST;
  return -1;
}

int DescriptorOfName(const std::string&) {
  return -1;
}

bool CopyAttributes(int, const FileInfo&, bool& OwnerKept, int&) {
  // ReplaceFile keeps the replaced file's attributes, security descriptor and owner.
  OwnerKept = true;
  return true;
}

bool SetPermissions(int, uint32_t, int&) {
  // A new file takes its folder's inherited access control list.
  return true;
}

uint32_t NewFilePermissions() {
  return 0666;
}

bool SyncFd(int Fd, int& Error) {
  HANDLE h = HandleOf(Fd);
  if (h == INVALID_HANDLE_VALUE) {
    Error = EBADF;
    return false;
  }
  if (!FlushFileBuffers(h)) {
    Error = detail::ErrnoOf(GetLastError());
    return false;
  }
  return true;
}

bool ReplaceFile(const std::string& Temp, const std::string& Target, int& Error) {
  std::wstring temp, target;
  if (!detail::ToWide(Temp, temp) || !detail::ToWide(Target, target)) {
    Error = ENOENT;
    return false;
  }
  // An input of this process that is the target (--in-place) is read to the end by now: its
  // descriptor is pointed at NUL, which closes the file and leaves the caller a descriptor
  // to close.
  FileInfo targetInfo, readInfo;
  int statError = 0;
  bool haveTarget = StatPath(Target, targetInfo, statError);
  Locked lock;
  for (int& fd : gReadFds) {
    if (!haveTarget || fd < 0 || !StatFd(fd, readInfo, statError)) continue;
    if (readInfo.Kind != FileKind::Regular || readInfo.Device != targetInfo.Device ||
        readInfo.Inode != targetInfo.Inode) {
      continue;
    }
    int nul = _open("NUL", _O_RDONLY | _O_BINARY);
    if (nul >= 0) {
      _dup2(nul, fd);
      _close(nul);
    }
    fd = -1;
  }
  // ReplaceFileW swaps the new content in under the old file's identity (attributes,
  // access control list, alternate streams). Where it fails (no old file yet; wine 8's
  // fails on every file here), a rename over the old name with write-through, one step on
  // the same volume as well, does it: the target is the old or the new file, never missing
  // or partial.
  bool ok = false;
  for (int attempt = 1;; ++attempt) {
    ok = ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                      nullptr, nullptr) != 0;
    if (!ok) {
      ok = MoveFileExW(temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (ok) break;
    DWORD code = GetLastError();
    // The target (or the new file) held open without FILE_SHARE_DELETE by a scanner or a
    // reader for a moment: both calls are tried again, for about 10 s in all.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (!IsBusy(code) || (code == ERROR_ACCESS_DENIED && readOnly) || attempt >= kBusyAttempts) {
      Error = detail::ErrnoOf(code);
      return false;
    }
    WaitBeforeRetry(attempt);
  }
  for (int i = 0; i < kSlots; ++i) {
    if (gTempUsed[i] && gTempFiles[i] == temp) {
      gTempUsed[i] = false;
      gTempFiles[i].clear();
    }
  }
  return true;
}

bool RemoveFile(const std::string& Path) {
  std::wstring wide;
  if (!detail::ToWide(Path, wide)) return false;
  bool ok = DeleteFileW(wide.c_str()) != 0;
  UnregisterTempFile(Path);
  return ok;
}

std::string TempFolder() {
  wchar_t path[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, path);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  std::wstring folder(path, n);
  // Without the final separator, as TMPDIR usually is ("C:\" keeps its own).
  if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return detail::ToUtf8(folder);
}

std::string ErrorText(int Error) {
  return std::strerror(Error);
}

bool RandomBytes(void* Buffer, size_t Count, int& Error) {
  unsigned char* p = static_cast<unsigned char*>(Buffer);
  while (Count > 0) {
    ULONG n = Count > 0x40000000 ? 0x40000000 : static_cast<ULONG>(Count);
    // The system's preferred generator (CNG), the source of CryptGenRandom.
    if (BCryptGenRandom(nullptr, p, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      Error = EIO;
      return false;
    }
    p += n;
    Count -= n;
  }
  return true;
}

}  // namespace norvane::tool::platform
