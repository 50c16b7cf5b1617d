// 64-bit file offsets on 32-bit POSIX systems too.
#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64
#endif

#include "norvane/capi/file_target.h"

#include <cerrno>
#include <random>
#include <utility>

#include "norvane/host/exception.h"
#include "norvane/host/file_errors.h"
#include "norvane/host/format.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace norvane::capi {

namespace {

using detail::RaiseCannotOpen;

// The folder of Name ("." for a bare name) and its last component.
void SplitName(const std::string& Name, std::string& Folder, std::string& Base) {
#if defined(_WIN32)
  const size_t Slash = Name.find_last_of("/\\");
#else
  const size_t Slash = Name.find_last_of('/');
#endif
  if (Slash == std::string::npos) {
    Folder.assign(1, '.');
    Base.assign(Name);
    return;
  }
  Folder.assign(Name, 0, Slash == 0 ? 1 : Slash);
  Base.assign(Name, Slash + 1, std::string::npos);
}

// ".BASE.norvane-XXXXXX" in Folder, BASE cut (on a UTF-8 character's start) so that the
// name stays within the 255 bytes that file systems allow.
std::string TempName(const std::string& Folder, std::string Base, std::mt19937& Random) {
  constexpr size_t kKeep = 200;
  if (Base.size() > kKeep) {
    size_t Keep = kKeep;
    while (Keep > 1 && (static_cast<unsigned char>(Base[Keep]) & 0xC0) == 0x80) --Keep;
    Base.resize(Keep);
  }
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  std::string Name = Folder;
  Name.append("/.").append(Base).append(".norvane-");
  for (int i = 0; i < 6; ++i) Name.push_back(kLetters[Random() & 63]);
  return Name;
}

#if defined(_WIN32)
constexpr int kDirect = _O_WRONLY | _O_BINARY | _O_NOINHERIT;
constexpr int kNew = _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
int SysOpen(const std::string& Name, int Flags, bool /*Private*/) {
  return _open(Name.c_str(), Flags, _S_IREAD | _S_IWRITE);
}
int64_t SysWrite(int Handle, const uint8_t* Data, size_t Count) {
  const unsigned int Piece = Count > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(Count);
  return _write(Handle, Data, Piece);
}
int SysClose(int Handle) {
  return _close(Handle);
}
int SysSync(int Handle) {
  return _commit(Handle);
}
void SysRemove(const std::string& Name) {
  _unlink(Name.c_str());
}
#else
constexpr int kDirect = O_WRONLY | O_CLOEXEC;
constexpr int kNew = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
int SysOpen(const std::string& Name, int Flags, bool Private) {
  int h;
  do {
    h = ::open(Name.c_str(), Flags, Private ? 0600 : 0666);
  } while (h < 0 && errno == EINTR);
  return h;
}
int64_t SysWrite(int Handle, const uint8_t* Data, size_t Count) {
  ssize_t n;
  do {
    n = ::write(Handle, Data, Count);
  } while (n < 0 && errno == EINTR);
  return n;
}
int SysClose(int Handle) {
  return ::close(Handle);
}
int SysSync(int Handle) {
  int r;
  do {
    r = ::fsync(Handle);
  } while (r < 0 && errno == EINTR);
  return r;
}
void SysRemove(const std::string& Name) {
  ::unlink(Name.c_str());
}
#endif

}  // namespace

void CheckSourceFile(const std::string& Name) {
#if defined(_WIN32)
  struct _stat64 Info;
  if (_stat64(Name.c_str(), &Info) != 0) RaiseCannotOpen(Name, errno);
  const int Kind = Info.st_mode & _S_IFMT;
  if (Kind == _S_IFDIR) RaiseCannotOpen(Name, EISDIR);
  if (Kind != _S_IFREG) {
#else
  struct stat Info;
  if (::stat(Name.c_str(), &Info) != 0) RaiseCannotOpen(Name, errno);
  if (S_ISDIR(Info.st_mode)) RaiseCannotOpen(Name, EISDIR);
  if (!S_ISREG(Info.st_mode) && !S_ISBLK(Info.st_mode)) {
#endif
    throw EFOpenError(
        Format("Cannot open file \"%s\". Not a file of known size (a device or a pipe)", {Name}));
  }
}

TFileTarget::~TFileTarget() {
  if (FHandle >= 0) SysClose(FHandle);
  if (!FTemp.empty()) SysRemove(FTemp);
}

void TFileTarget::FailCreate(const std::string& Name, int Error) {
  detail::RaiseCannotCreate(Name, Error);
}

void TFileTarget::FailWrite(const char* What, int Error) {
  throw EWriteError(
      Format("Cannot %s file \"%s\". %s", {What, FName, detail::SystemReason(Error)}));
}

void TFileTarget::Open() {
#if defined(_WIN32)
  // Devices (NUL, CON, COM1) and pipes have no file status to ask for: what an existing name
  // opens as says what it is. Opening a file for writing without creating it changes nothing.
  {
    const int Existing = SysOpen(FName, kDirect, false);
    if (Existing >= 0) {
      const DWORD Type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(Existing)));
      if (Type == FILE_TYPE_CHAR || Type == FILE_TYPE_PIPE) {
        FHandle = Existing;
        return;
      }
      SysClose(Existing);
    }
  }
  struct _stat64 Info;
  const bool Exists = _stat64(FName.c_str(), &Info) == 0;
  if (!Exists && errno != ENOENT) FailCreate(FName, errno);
  const int Kind = Exists ? Info.st_mode & _S_IFMT : _S_IFREG;
  if (Kind == _S_IFDIR) FailCreate(FName, EISDIR);
  if (Kind != _S_IFREG) {
    FHandle = SysOpen(FName, kDirect, false);
    if (FHandle < 0) FailCreate(FName, errno);
    return;
  }
  if (Exists && (Info.st_mode & _S_IWRITE) == 0) FailCreate(FName, EACCES);
  FReplace = FName;
#else
  struct stat Info;
  if (::stat(FName.c_str(), &Info) != 0) {
    const int Error = errno;
    struct stat Link;
    // A link that leads nowhere is not replaced by a file of its name.
    if (Error != ENOENT || ::lstat(FName.c_str(), &Link) == 0) FailCreate(FName, Error);
    FReplace = FName;
  } else if (S_ISDIR(Info.st_mode)) {
    FailCreate(FName, EISDIR);
  } else if (!S_ISREG(Info.st_mode)) {
    FHandle = SysOpen(FName, kDirect, false);
    if (FHandle < 0) FailCreate(FName, errno);
    return;
  } else {
    // What opening it for writing would refuse is refused here too.
    if (::faccessat(AT_FDCWD, FName.c_str(), W_OK, AT_EACCESS) != 0) FailCreate(FName, errno);
    FKeepMode = true;
    FMode = static_cast<uint32_t>(Info.st_mode & 07777);
    FOwner = Info.st_uid;
    FGroup = Info.st_gid;
    // Through a symbolic link, the file it leads to is replaced, not the link.
    struct stat Link;
    char Resolved[PATH_MAX];
    if (::lstat(FName.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode) &&
        ::realpath(FName.c_str(), Resolved) != nullptr) {
      FReplace = Resolved;
    } else {
      FReplace = FName;
    }
  }
#endif
  std::string Folder, Base;
  SplitName(FReplace, Folder, Base);
  std::random_device Seed;
  std::mt19937 Random(Seed());
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    std::string Temp = TempName(Folder, Base, Random);
    // Private until Commit when it takes an old target's permissions; else the default that
    // a new file gets.
    FHandle = SysOpen(Temp, kNew, FKeepMode);
    if (FHandle >= 0) {
      FTemp = std::move(Temp);
      return;
    }
    if (errno != EEXIST) FailCreate(FName, errno);
  }
  FailCreate(FName, EEXIST);
}

void TFileTarget::Write(const uint8_t* Data, size_t Count) {
  if (FHandle < 0) Open();
  while (Count > 0) {
    const int64_t n = SysWrite(FHandle, Data, Count);
    if (n <= 0) FailWrite("write", n < 0 ? errno : ENOSPC);
    Data += n;
    Count -= static_cast<size_t>(n);
  }
}

void TFileTarget::Commit() {
  if (FHandle < 0) Open();
  if (FTemp.empty()) {
    const int Handle = FHandle;
    FHandle = -1;
    if (SysClose(Handle) != 0) FailWrite("write", errno);
    return;
  }
#if !defined(_WIN32)
  if (FKeepMode) {
    struct stat Own;
    uint32_t Mode = FMode;
    // The new file is the caller's: set-id bits of another owner's file do not pass to it.
    if (::fstat(FHandle, &Own) != 0 || static_cast<uint64_t>(Own.st_uid) != FOwner ||
        static_cast<uint64_t>(Own.st_gid) != FGroup) {
      Mode &= ~static_cast<uint32_t>(S_ISUID | S_ISGID);
    }
    if (::fchmod(FHandle, static_cast<mode_t>(Mode)) != 0) FailWrite("write", errno);
  }
#endif
  if (SysSync(FHandle) != 0) FailWrite("sync", errno);
  const int Handle = FHandle;
  FHandle = -1;
  if (SysClose(Handle) != 0) FailWrite("write", errno);
#if defined(_WIN32)
  if (!MoveFileExA(FTemp.c_str(), FReplace.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    FailCreate(FName, GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO);
  }
  FTemp.clear();
#else
  if (::rename(FTemp.c_str(), FReplace.c_str()) != 0) FailCreate(FName, errno);
  FTemp.clear();
  // The rename itself lasts once the folder is synced.
  std::string Folder, Base;
  SplitName(FReplace, Folder, Base);
  const int Dir = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir >= 0) {
    SysSync(Dir);
    ::close(Dir);
  }
#endif
}

}  // namespace norvane::capi
