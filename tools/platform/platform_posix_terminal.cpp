// The key prompt on the controlling terminal (/dev/tty), with echo off while the key is
// typed. The signal handler of platform_posix.cpp restores the settings if a signal ends
// the process during a prompt; the signal dispositions are never changed here.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/platform.h"
#include "platform/platform_posix_signals.h"

namespace norvane::tool::platform {

namespace {

volatile sig_atomic_t gEchoOff = 0;
int gTtyFd = -1;
struct termios gSaved;

}  // namespace

void detail::RestoreTerminalFromSignal() {
  if (gEchoOff) tcsetattr(gTtyFd, TCSAFLUSH, &gSaved);
}

namespace {

// Out (a file's status) is the terminal that Fd is on.
bool IsTerminalOn(const struct stat& Out, int Fd) {
  struct stat on, controlling;
  if (isatty(Fd) != 1 || fstat(Fd, &on) != 0) return false;
  if (!S_ISCHR(Out.st_mode) || !S_ISCHR(on.st_mode)) return false;
  if (Out.st_rdev == on.st_rdev) return true;
  // /dev/tty is whichever terminal controls the process: Fd's when it is of this session.
  return stat("/dev/tty", &controlling) == 0 && Out.st_rdev == controlling.st_rdev &&
         tcgetsid(Fd) == getsid(0);
}

}  // namespace

bool IsTerminalOf(const std::string& Path, int Fd) {
  struct stat out;
  return stat(Path.c_str(), &out) == 0 && IsTerminalOn(out, Fd);
}

bool SameTerminal(int Fd, int Other) {
  struct stat out;
  return isatty(Fd) == 1 && fstat(Fd, &out) == 0 && IsTerminalOn(out, Other);
}

struct Terminal::Impl {
  int Fd = -1;
};

Terminal::Terminal(std::unique_ptr<Impl> State) : FImpl(std::move(State)) {}

Terminal::~Terminal() {
  if (FImpl && FImpl->Fd >= 0) close(FImpl->Fd);
}

std::unique_ptr<Terminal> Terminal::OpenControlling() {
  int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  auto state = std::make_unique<Impl>();
  state->Fd = fd;
  return std::unique_ptr<Terminal>(new Terminal(std::move(state)));
}

bool Terminal::ReadHidden(const std::string& Prompt, std::string& Line, size_t MaxLength) {
  const int fd = FImpl->Fd;
  int error = 0;
  // Echo goes off before the prompt is shown: turning it off flushes what was typed so far,
  // and an answer typed as soon as the prompt appears (a script's) must not be lost to that.
  struct termios current;
  bool haveTermios = tcgetattr(fd, &current) == 0;
  if (haveTermios) {
    struct termios noEcho = current;
    noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    noEcho.c_lflag |= ECHONL;
    sigset_t all, saved;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved);
    gSaved = current;
    gTtyFd = fd;
    gEchoOff = 1;
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    tcsetattr(fd, TCSAFLUSH, &noEcho);
  }
  auto restore = [&] {
    if (!haveTermios) return;
    tcsetattr(fd, TCSAFLUSH, &current);
    gEchoOff = 0;
  };
  if (!WriteAll(fd, Prompt.data(), Prompt.size(), error)) {
    restore();
    return false;
  }
  Line.clear();
  bool any = false;
  bool lineEnded = false;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') {
      lineEnded = true;
      break;
    }
    if (Line.size() < MaxLength) Line.push_back(c);
    c = 0;
  }
  // Ended without a line break (Ctrl-D): the terminal echoed none, so what follows (a
  // message) would be written after the prompt on its line.
  if (!lineEnded) WriteAll(fd, "\n", 1, error);
  restore();
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  return any;
}

}  // namespace norvane::tool::platform
