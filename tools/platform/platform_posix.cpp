// The POSIX side of tools/platform.h: process set-up, signals and temporary files, files,
// random bytes. The terminal is in platform_posix_terminal.cpp, names in messages in
// platform_posix_quote.cpp.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "platform/platform_posix_signals.h"

#if defined(__linux__)
#include <sched.h>
#include <sys/prctl.h>
#endif

namespace norvane::tool::platform {
namespace {

// Every signal whose default action ends the process and that a handler can catch.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Signals raised by the faulting instruction itself: returning from the handler with the
// default disposition in place runs the instruction again and ends the process.
bool IsFault(int Signal) {
  return Signal == SIGILL || Signal == SIGTRAP || Signal == SIGBUS || Signal == SIGFPE ||
         Signal == SIGSEGV || Signal == SIGSYS;
}

// Four files at a time can be registered for removal; RegisterTempFile refuses a fifth. The paths
// sit in fixed arrays because the handler may interrupt an allocation and so cannot touch a
// std::string. A slot's path has meaning while its gTempUsed flag is set.
constexpr int kSlots = 4;
constexpr size_t kPathMax = 4096;
char gTempFiles[kSlots][kPathMax];
volatile sig_atomic_t gTempUsed[kSlots];
volatile sig_atomic_t gStatusLine = 0;

// Cleans up, then lets the signal end the process by its default action, so that the parent sees a
// death by that signal and not an ordinary exit status. Files go first, then the terminal
// settings, then the status line. It keeps to calls that POSIX allows in a handler.
extern "C" void OnEndingSignal(int Signal) {
  int saved = errno;
  for (int i = 0; i < kSlots; ++i) {
    if (gTempUsed[i]) unlink(gTempFiles[i]);
  }
  detail::RestoreTerminalFromSignal();
  if (gStatusLine) {
    // Back to the first column, then erase to the end of the line, so that the shell's prompt does
    // not land behind a half-drawn status line.
    static const char kClear[] = "\r\033[K";
    ssize_t ignored = write(2, kClear, sizeof kClear - 1);
    (void)ignored;
  }
  // StartUp installs the handler without SA_RESETHAND, so the default action has to be put back by
  // hand; otherwise the raise below would come straight back here.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(Signal, &dfl, nullptr);
  errno = saved;
  if (IsFault(Signal)) return;
  // The signal is blocked while its own handler runs. Without the unblocking, raise would leave it
  // pending and the code after it would go on running.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, Signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(Signal);
}

// Blocks every signal while the slots change, so that the handler sees whole paths.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &FSaved);
  }
  // Puts back the saved mask instead of unblocking everything, so blocks nest: when
  // RegisterTempFile's block ends inside CreateTempFile's, the signals stay blocked until the
  // outer one ends.
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &FSaved, nullptr); }

 private:
  sigset_t FSaved;
};

void Fill(FileInfo& Info, const struct stat& St) {
  if (S_ISREG(St.st_mode)) {
    Info.Kind = FileKind::Regular;
  } else if (S_ISDIR(St.st_mode)) {
    Info.Kind = FileKind::Directory;
  } else if (S_ISFIFO(St.st_mode)) {
    Info.Kind = FileKind::Fifo;
  } else if (S_ISCHR(St.st_mode) || S_ISBLK(St.st_mode)) {
    Info.Kind = FileKind::Device;
  } else if (S_ISSOCK(St.st_mode)) {
    Info.Kind = FileKind::Socket;
  } else {
    Info.Kind = FileKind::Other;
  }
  Info.Device = static_cast<uint64_t>(St.st_dev);
  Info.Inode = static_cast<uint64_t>(St.st_ino);
  Info.Links = static_cast<uint64_t>(St.st_nlink);
  Info.Owner = static_cast<uint32_t>(St.st_uid);
  Info.Group = static_cast<uint32_t>(St.st_gid);
  // Keeps the nine access bits with set-user-ID, set-group-ID and sticky, and drops the file type:
  // 0100644 becomes 0644. CopyAttributes relies on the set-id bits being here.
  Info.Permissions = static_cast<uint32_t>(St.st_mode & 07777);
  Info.Size = static_cast<int64_t>(St.st_size);
}

// The text before the last slash: "a" gives ".", "/a" gives "/", "/x/a" gives "/x". No links are
// resolved and nothing is looked up.
std::string FolderOf(const std::string& Path) {
  size_t slash = Path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return Path.substr(0, slash);
}

// The fallback of RandomBytes for a kernel without getrandom. P and Count describe what is still
// to be filled, which may be less than the caller's whole buffer.
bool ReadUrandom(unsigned char* P, size_t Count, int& Error) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Error = errno;
    return false;
  }
  while (Count > 0) {
    ssize_t n = read(fd, P, Count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // An early end of file sets no errno, so it is reported as EIO. The code is stored before
      // close, which may overwrite errno.
      Error = n < 0 ? errno : EIO;
      close(fd);
      return false;
    }
    P += n;
    Count -= static_cast<size_t>(n);
  }
  close(fd);
  return true;
}

// ".BASE.norvane-SUFFIX" in Folder, with Base cut short at the start of a character when
// the name would be longer than the file system allows.
std::string TempName(const std::string& Folder, const std::string& Base,
                     const std::string& Suffix) {
  long limit = pathconf(Folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0 || limit > 4096) limit = 255;
  // The fixed text is 10 bytes; with a suffix of 6 that makes 16. At a limit of 255 a base of 300
  // bytes is cut to 239, and 1 + 239 + 9 + 6 is 255 again. The cut moves further back while it
  // would fall on a UTF-8 continuation byte.
  const size_t extra = std::strlen("..norvane-") + Suffix.size();
  std::string base = Base;
  if (base.size() + extra > static_cast<size_t>(limit)) {
    size_t keep = static_cast<size_t>(limit) > extra + 1 ? static_cast<size_t>(limit) - extra : 1;
    while (keep > 1 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    base.resize(keep);
  }
  // The suffix must stay last: mkostemp requires the six X at the very end of the name.
  return Folder + "/." + base + ".norvane-" + Suffix;
}

// A new file in Folder with no name, readable and writable by the owner only; -1 where the
// system or the file system has none, or where it could not be named later (no /proc).
int OpenUnnamed(const std::string& Folder) {
#if defined(O_TMPFILE)
  // Asked once per process and remembered. NameTargetFile may have to go through /proc to give the
  // file its name, so without it the callers turn to a named file from the start.
  static const bool named = access("/proc/self/fd", X_OK) == 0;
  if (!named) return -1;
  // O_EXCL is left out on purpose: with it, linkat could not give the file a name later.
  return open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
#else
  (void)Folder;
  return -1;
#endif
}

// A closed standard descriptor gets the null device, opened the other way round for input
// and output (reads and writes on them fail with EBADF), and for writing on standard error.
void OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int flags = fd == 0 ? O_WRONLY : fd == 1 ? O_RDONLY : O_WRONLY;
    const int opened = open("/dev/null", flags | O_NOCTTY);
    if (opened < 0) _exit(127);  // nothing is safe to open when even this fails
    // The lowest free number is taken, which is fd as the lower ones are open by now.
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

void StartUp() {
  OpenClosedStandardDescriptors();
  std::setlocale(LC_CTYPE, "");
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnEndingSignal;
  sigfillset(&action.sa_mask);
  for (int s : kEndingSignals) {
    struct sigaction current;
    // Only a default disposition is replaced: an ignored signal stays ignored (nohup, a
    // shell's trap ''), and a handler that is already there (a sanitizer's) stays.
    if (sigaction(s, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    sigaction(s, &action, nullptr);
  }
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
    struct sigaction current;
    if (sigaction(s, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    sigaction(s, &action, nullptr);
  }
#endif
}

bool DisableCoreDumps() {
  // Each step is tried even if an earlier one failed; the result is true when all succeeded. The
  // limit is set to zero both soft and hard, so an unprivileged process cannot raise it again.
  bool ok = true;
  struct rlimit none {
    0, 0
  };
  if (setrlimit(RLIMIT_CORE, &none) != 0) ok = false;
#if defined(__linux__)
  // The size limit does not stop a kernel that pipes dumps to a program; clearing the dumpable
  // flag does.
  if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) ok = false;
#endif
  return ok;
}

unsigned CoreCount() {
#if defined(__linux__)
  // The affinity mask counts the processors this process may run on, so a run confined to 2 of 16
  // gives 2. If the call fails, for instance because the machine has more processors than
  // cpu_set_t holds, the library's count is used.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  unsigned n = std::thread::hardware_concurrency();
  // The library may answer 0 for "unknown"; callers get at least 1.
  return n > 0 ? n : 1;
}

std::vector<unsigned> AllowedCores() {
  std::vector<unsigned> cores;
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (unsigned c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &set)) cores.push_back(c);
    }
  }
#endif
  return cores;
}

bool HoldThreadTo(unsigned Core) {
#if defined(__linux__)
  if (Core >= CPU_SETSIZE) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(Core, &set);
  // 0: the calling thread, not the whole process.
  return sched_setaffinity(0, sizeof set, &set) == 0;
#else
  (void)Core;
  return false;
#endif
}

void SetStatusLineShown(bool Shown) {
  gStatusLine = Shown ? 1 : 0;
}

bool RegisterTempFile(const std::string& Path) {
  // The longest path accepted is 4095 bytes, which leaves room for the final NUL. A relative path
  // is stored as it is, so the current folder must not change while it is registered.
  if (Path.size() >= kPathMax) return false;
  SignalBlock block;
  for (int i = 0; i < kSlots; ++i) {
    if (gTempUsed[i]) continue;
    std::memcpy(gTempFiles[i], Path.c_str(), Path.size() + 1);
    gTempUsed[i] = 1;
    return true;
  }
  return false;
}

// A path that is not registered is no error: RemoveFile and ReplaceFile call this without knowing
// whether it is.
void UnregisterTempFile(const std::string& Path) {
  SignalBlock block;
  for (int i = 0; i < kSlots; ++i) {
    if (gTempUsed[i] && Path == gTempFiles[i]) {
      gTempUsed[i] = 0;
      return;
    }
  }
}

bool StatPath(const std::string& Path, FileInfo& Info, int& Error) {
  struct stat st;
  if (stat(Path.c_str(), &st) != 0) {
    Error = errno;
    return false;
  }
  Fill(Info, st);
  return true;
}

bool StatFd(int Fd, FileInfo& Info, int& Error) {
  struct stat st;
  if (fstat(Fd, &st) != 0) {
    Error = errno;
    return false;
  }
  Fill(Info, st);
  return true;
}

bool MayWrite(const std::string& Path) {
  return access(Path.c_str(), W_OK) == 0;
}

namespace {

// Whether the link Link (its status St) may be followed: in a sticky folder that everybody
// may write, only a link of the caller or of the folder's owner is.
bool MayFollow(const std::string& Link, const struct stat& St) {
  struct stat folder;
  return stat(FolderOf(Link).c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0 ||
         (folder.st_mode & S_IWOTH) == 0 || St.st_uid == geteuid() || St.st_uid == folder.st_uid;
}

}  // namespace

bool ResolveLinks(const std::string& Path, std::string& Resolved, int& Error,
                  std::string* Refused) {
  std::string path = Path;
  for (int depth = 0; depth < 40; ++depth) {
    if (DescriptorOfName(path) >= 0) {
      Resolved = path;
      return true;
    }
    // The first link on the way, the folders' included: the tool follows each itself, so
    // the kernel's protection of sticky folders that everybody may write does not apply,
    // and the same rule is kept here.
    std::string link;
    struct stat st;
    size_t end = 0;
    for (;;) {
      end = path.find('/', end + 1);
      const std::string part = path.substr(0, end);
      if (!part.empty() && part.back() != '/' && lstat(part.c_str(), &st) == 0 &&
          S_ISLNK(st.st_mode)) {
        link = part;
        break;
      }
      if (end == std::string::npos) break;
    }
    if (link.empty()) {
      Resolved = path;
      return true;
    }
    if (!MayFollow(link, st)) {
      if (Refused != nullptr) *Refused = link;
      Error = EACCES;
      return false;
    }
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(link.c_str(), target.data(), target.size());
    if (n < 0) {
      Error = errno;
      return false;
    }
    if (static_cast<size_t>(n) >= target.size()) {
      Error = ENAMETOOLONG;
      return false;
    }
    target.resize(static_cast<size_t>(n));
    const std::string rest = end == std::string::npos ? "" : path.substr(end);
    path = ((!target.empty() && target[0] == '/') ? target : FolderOf(link) + "/" + target) + rest;
  }
  Error = ELOOP;
  return false;
}

int DescriptorOfName(const std::string& Path) {
  if (Path == "/dev/stdin") return 0;
  if (Path == "/dev/stdout") return 1;
  if (Path == "/dev/stderr") return 2;
  std::string rest;
  const std::string self = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    if (Path.rfind(prefix, 0) == 0) rest = Path.substr(std::strlen(prefix));
  }
  if (Path.rfind(self, 0) == 0) rest = Path.substr(self.size());
  // At most nine digits, so that stoi cannot overflow: 999999999 fits in an int. "/dev/fd/" alone
  // and "/dev/fd/3/x" both give -1.
  if (rest.empty() || rest.size() > 9 ||
      rest.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::stoi(rest);
}

int OpenRead(const std::string& Path, int& Error) {
  int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Error = errno;
  return fd;
}

int OpenWriteExisting(const std::string& Path, int& Error) {
  // Neither O_CREAT nor O_TRUNC: a missing file is an error and the old content stays. O_NOCTTY
  // keeps a terminal opened here from becoming the controlling one.
  int fd = open(Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) Error = errno;
  return fd;
}

bool CloseFd(int Fd, int& Error) {
  // Not repeated after EINTR, unlike the reads: Linux has released the number by then, and a
  // second close could hit a descriptor that another thread has just been given.
  if (close(Fd) != 0) {
    Error = errno;
    return false;
  }
  return true;
}

int DuplicateFd(int Fd, int& Error) {
  // The copy shares its file offset with the original. Close-on-exec is set in the same step, so
  // no child started in between inherits it.
  int fd = fcntl(Fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) Error = errno;
  return fd;
}

// May return fewer bytes than asked for; 0 is the end of the input and -1 an error.
int64_t ReadSome(int Fd, void* Buffer, size_t Count, int& Error) {
  for (;;) {
    ssize_t n = read(Fd, Buffer, Count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Error = errno;
    return n;
  }
}

int64_t ReadAt(int Fd, void* Buffer, size_t Count, int64_t Offset, int& Error) {
  char* p = static_cast<char*>(Buffer);
  size_t done = 0;
  while (done < Count) {
    // The descriptor's own offset does not move. Short reads are continued, so a result below
    // Count means the end of the file; a pipe fails here because it cannot seek.
    ssize_t n = pread(Fd, p + done, Count - done, static_cast<off_t>(Offset) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error = errno;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

// On failure part of the data may already be written, and how much is not reported.
bool WriteAll(int Fd, const void* Data, size_t Count, int& Error) {
  const char* p = static_cast<const char*>(Data);
  while (Count > 0) {
    ssize_t n = write(Fd, p, Count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error = errno;
      return false;
    }
    p += n;
    Count -= static_cast<size_t>(n);
  }
  return true;
}

int64_t CurrentOffset(int Fd) {
  // Gives -1 where there is no position, such as a pipe or a terminal.
  return static_cast<int64_t>(lseek(Fd, 0, SEEK_CUR));
}

bool IsTerminal(int Fd) {
  return isatty(Fd) != 0;
}

int CreateTempFile(const std::string& Folder, const std::string& Base, std::string& Path,
                   int& Error) {
  std::string temp = TempName(Folder, Base, "XXXXXX");
  // Blocked signals between creating the file and registering it: no window in which a
  // signal could leave it behind.
  SignalBlock block;
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    Error = errno;
    return -1;
  }
  if (!RegisterTempFile(temp)) {
    close(fd);
    unlink(temp.c_str());
    Error = ENAMETOOLONG;
    return -1;
  }
  Path = temp;
  return fd;
}

int CreateTargetFile(const std::string& Folder, const std::string& Base, std::string& Path,
                     int& Error) {
  int fd = OpenUnnamed(Folder);
  if (fd >= 0) {
    // An empty Path tells the caller that the file has no name yet: NameTargetFile must give it
    // one before ReplaceFile can move it into place.
    Path.clear();
    return fd;
  }
  return CreateTempFile(Folder, Base, Path, Error);
}

bool NameTargetFile(int Fd, const std::string& Folder, const std::string& Base, std::string& Path,
                    int& Error) {
#if defined(O_TMPFILE)
  const std::string self = "/proc/self/fd/" + std::to_string(Fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (!RandomBytes(random, sizeof random, Error)) return false;
    static const char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    std::string suffix;
    // There are 64 letters and 256 is a multiple of 64, so each is equally likely. A byte of 200
    // gives index 8, the letter I.
    for (unsigned char c : random) suffix += kLetters[c & 63];
    std::string temp = TempName(Folder, Base, suffix);
    SignalBlock block;
    // With AT_EMPTY_PATH where the caller may (it needs CAP_DAC_READ_SEARCH), else through
    // the descriptor's name in /proc.
    if (linkat(Fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) != 0 &&
        linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      // linkat does not overwrite an existing name, so a clash is harmless and another suffix is
      // drawn, up to 100 times.
      if (errno == EEXIST) continue;
      Error = errno;
      return false;
    }
    if (!RegisterTempFile(temp)) {
      unlink(temp.c_str());
      Error = ENAMETOOLONG;
      return false;
    }
    Path = temp;
    return true;
  }
  Error = EEXIST;
#else
  (void)Fd;
  (void)Folder;
  (void)Base;
  (void)Path;
  Error = ENOTSUP;
#endif
  return false;
}

int CreateSpoolFile(const std::string& Folder, int& Error) {
  int fd = OpenUnnamed(Folder);
  if (fd >= 0) return fd;
  std::string temp = TempName(Folder, "spool", "XXXXXX");
  SignalBlock block;
  fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    Error = errno;
    return -1;
  }
  // Without its name the file lives until its last descriptor is closed, so it needs no slot in
  // the table. Signals stay blocked until the name is gone.
  unlink(temp.c_str());
  return fd;
}

bool CopyAttributes(int Fd, const FileInfo& Like, bool& OwnerKept, int& Error) {
  struct stat st;
  if (fstat(Fd, &st) != 0) {
    Error = errno;
    return false;
  }
  OwnerKept = st.st_uid == Like.Owner && st.st_gid == Like.Group;
  if (!OwnerKept) {
    // Owner and group where allowed; else the group alone (a member may give it); else the
    // caller's own, and the set-id bits are dropped below.
    if (fchown(Fd, Like.Owner, Like.Group) == 0 ||
        (st.st_uid == Like.Owner && fchown(Fd, static_cast<uid_t>(-1), Like.Group) == 0)) {
      OwnerKept = true;
    }
  }
  uint32_t permissions = Like.Permissions;
  if (!OwnerKept) permissions &= ~static_cast<uint32_t>(S_ISUID | S_ISGID);
  // The mode comes after the owner because fchown may clear the set-id bits, which would then be
  // lost.
  if (fchmod(Fd, static_cast<mode_t>(permissions)) != 0) {
    Error = errno;
    return false;
  }
  return true;
}

bool SetPermissions(int Fd, uint32_t Permissions, int& Error) {
  if (fchmod(Fd, static_cast<mode_t>(Permissions)) != 0) {
    Error = errno;
    return false;
  }
  return true;
}

uint32_t NewFilePermissions() {
  // The mask can be read only by setting it. Between the two calls it is 0 for the whole process,
  // so no other thread should create files then. A mask of 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~static_cast<uint32_t>(mask);
}

bool SyncFd(int Fd, int& Error) {
  if (fsync(Fd) != 0) {
    Error = errno;
    return false;
  }
  return true;
}

bool ReplaceFile(const std::string& Temp, const std::string& Target, int& Error) {
  // One step for other processes, which see the old file or the new one; both names must be on the
  // same file system. The content has to be synced beforehand with SyncFd. On failure Temp stays
  // registered.
  if (rename(Temp.c_str(), Target.c_str()) != 0) {
    Error = errno;
    return false;
  }
  UnregisterTempFile(Temp);
  // Syncing the folder makes the new name survive a power loss. Failures are ignored because the
  // replacement has already happened.
  int folder = open(FolderOf(Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

bool RemoveFile(const std::string& Path) {
  bool ok = unlink(Path.c_str()) == 0;
  // Unregistered even if unlink failed; after that the handler no longer tries this path.
  UnregisterTempFile(Path);
  return ok;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp");
}

std::string ErrorText(int Error) {
  return std::strerror(Error);
}

bool RandomBytes(void* Buffer, size_t Count, int& Error) {
  unsigned char* p = static_cast<unsigned char*>(Buffer);
  while (Count > 0) {
    // Without flags the call waits until the kernel's generator is seeded. Large requests may be
    // filled in part, hence the loop.
    ssize_t n = getrandom(p, Count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno == ENOSYS) return ReadUrandom(p, Count, Error);
      Error = errno;
      return false;
    }
    p += n;
    Count -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace norvane::tool::platform
