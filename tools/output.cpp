#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "exit_status.h"
#include "input.h"

namespace norvane::tool {
namespace {

constexpr size_t kBufferSize = 256 * 1024;

// The temporary file being written, removed by a signal that ends the program early.
char gPendingTemp[4096];

extern "C" void RemoveTempAndReraise(int Signal) {
  if (gPendingTemp[0] != '\0') unlink(gPendingTemp);
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}

// The signals that end the program early: an interrupt, a termination, a hang-up, and the
// file-size limit (SIGXFSZ, raised by a write past it).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

void SetPendingTemp(const std::string& Path) {
  if (Path.size() >= sizeof gPendingTemp) return;
  std::memcpy(gPendingTemp, Path.c_str(), Path.size() + 1);
  for (int s : kEndingSignals) {
    // A signal that the caller ignores stays ignored (nohup, a shell's trap ''): it cannot
    // end the program, and past the size limit the write then fails with EFBIG instead.
    struct sigaction Current;
    if (sigaction(s, nullptr, &Current) != 0 || Current.sa_handler == SIG_IGN) continue;
    std::signal(s, Path.empty() ? SIG_DFL : RemoveTempAndReraise);
  }
}

[[noreturn]] void FailIo(const std::string& Name, int Error) {
  Fail(ExitStatus::IoError, Name + ": " + std::strerror(Error));
}

std::string FolderOf(const std::string& Path) {
  size_t slash = Path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return Path.substr(0, slash);
}

std::string BaseOf(const std::string& Path) {
  size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

Output::Output(std::string Name, int Fd, std::string TempPath, std::string TargetPath)
    : FName(std::move(Name)),
      FFd(Fd),
      FTempPath(std::move(TempPath)),
      FTargetPath(std::move(TargetPath)) {
  FBuffer.reserve(kBufferSize);
}

std::unique_ptr<Output> Output::Open(const std::string& Path, const OutputOptions& Options) {
  if (Path.empty() || Path == "-") {
    if (Options.Binary && isatty(STDOUT_FILENO)) {
      Fail(ExitStatus::Usage,
           "refusing to write binary output to a terminal (use -o FILE, or --armor)");
    }
    return std::unique_ptr<Output>(new Output("standard output", STDOUT_FILENO, "", ""));
  }
  struct stat target;
  bool exists = stat(Path.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) FailIo(Path, EISDIR);
  uint64_t device, inode;
  if (exists && !Options.InPlace && Options.Source != nullptr &&
      Options.Source->Identity(device, inode) && device == target.st_dev &&
      inode == target.st_ino) {
    Fail(ExitStatus::Usage, Path + ": output is the input file (use --in-place to replace it)");
  }
  if (exists && !S_ISREG(target.st_mode)) {
    // A device, a FIFO or a socket (such as /dev/null) is written as it is: it cannot be
    // replaced by a file, and must not be.
    if (Options.InPlace) Fail(ExitStatus::Usage, Path + ": --in-place needs a regular file");
    int fd = open(Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) FailIo(Path, errno);
    if (Options.Binary && isatty(fd)) {
      close(fd);
      Fail(ExitStatus::Usage, "refusing to write binary output to a terminal");
    }
    auto output = std::unique_ptr<Output>(new Output(Path, fd, "", ""));
    output->FOwnsFd = true;
    return output;
  }
  // Through a symbolic link, the file it points to is replaced, and the link stays.
  std::string targetPath = Path;
  if (exists) {
    if (char* real = realpath(Path.c_str(), nullptr)) {
      targetPath = real;
      std::free(real);
    }
  }
  std::string temp = FolderOf(targetPath) + "/." + BaseOf(targetPath) + ".norvane-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) FailIo(Path, errno);
  SetPendingTemp(temp);
  // An existing target keeps its permissions; a new file gets the usual ones.
  fchmod(fd, exists ? (target.st_mode & 07777) : NewFileMode());
  return std::unique_ptr<Output>(new Output(Path, fd, temp, targetPath));
}

Output::~Output() {
  if (FOwnsFd) close(FFd);
  if (FTempPath.empty()) return;
  if (!FCommitted) {
    close(FFd);
    unlink(FTempPath.c_str());
    SetPendingTemp("");
  }
}

void Output::Write(const void* Data, size_t Count) {
  const char* p = static_cast<const char*>(Data);
  if (FBuffer.size() + Count > kBufferSize) Flush();
  if (Count >= kBufferSize) {
    while (Count > 0) {
      ssize_t n = write(FFd, p, Count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailIo(FName, errno);
      p += n;
      Count -= static_cast<size_t>(n);
    }
    return;
  }
  FBuffer.insert(FBuffer.end(), p, p + Count);
}

void Output::Flush() {
  const char* p = FBuffer.data();
  size_t left = FBuffer.size();
  while (left > 0) {
    ssize_t n = write(FFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailIo(FName, errno);
    p += n;
    left -= static_cast<size_t>(n);
  }
  FBuffer.clear();
}

void Output::Commit() {
  Flush();
  if (FOwnsFd) {
    int fd = FFd;
    FOwnsFd = false;
    if (close(fd) != 0) FailIo(FName, errno);
  }
  if (FTempPath.empty()) return;
  if (fsync(FFd) != 0) FailIo(FName, errno);
  if (close(FFd) != 0) {
    int err = errno;
    FFd = -1;
    FailIo(FName, err);
  }
  if (rename(FTempPath.c_str(), FTargetPath.c_str()) != 0) FailIo(FName, errno);
  FCommitted = true;
  SetPendingTemp("");
  int folder = open(FolderOf(FTargetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

}  // namespace norvane::tool
