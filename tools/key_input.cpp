/*
 * Gets the key from the first source that is given: the key file, the --key text, NORVANE_KEY, or
 * a question at the terminal. AddKeyOptions binds the command line to a KeyOptions,
 * KeyGivenWithoutPrompt tells whether one of the first three is there, and ReadKey picks the
 * source and returns a Secret. An empty key is refused whatever its source. The prompt keeps the
 * terminal's settings in globals, because a signal handler has to restore them.
 */
#include "key_input.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "exit_status.h"

namespace norvane::tool {
namespace {

constexpr size_t kMaxKeyFileSize = 64 * 1024;

// The terminal's settings while echo is off, restored if a signal ends the prompt.
int gTtyFd = -1;
struct termios gSavedTty;

// Puts the echo back, then raises the signal again under its default action, so that the process
// still ends by that signal.
extern "C" void RestoreTtyAndReraise(int Signal) {
  if (gTtyFd >= 0) tcsetattr(gTtyFd, TCSAFLUSH, &gSavedTty);
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}

void StripLineEnd(std::string& Text) {
  if (!Text.empty() && Text.back() == '\n') Text.pop_back();
  if (!Text.empty() && Text.back() == '\r') Text.pop_back();
}

Secret ReadKeyFile(const std::string& Path) {
  // dup gives standard input a second descriptor, so the close below leaves descriptor 0 open.
  int fd = Path == "-" ? dup(STDIN_FILENO) : open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(ExitStatus::IoError, Path + ": " + std::strerror(errno));
  Secret key;
  std::string& text = key.Mutable();
  text.reserve(kMaxKeyFileSize + 1);  // no reallocation, so no copy is left behind
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      WipeBytes(chunk, sizeof chunk);
      Fail(ExitStatus::IoError, Path + ": " + std::strerror(err));
    }
    if (n == 0) break;
    // Checked before the append, so text stays within what was reserved. The limit counts the line
    // end too: 65536 bytes pass, 65537 do not.
    if (text.size() + static_cast<size_t>(n) > kMaxKeyFileSize) {
      close(fd);
      WipeBytes(chunk, sizeof chunk);
      Fail(ExitStatus::Usage, Path + ": key file larger than 64 KiB");
    }
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  WipeBytes(chunk, sizeof chunk);
  // Takes off one line end only: "abc\r\n" gives "abc", while "abc\n\n" keeps a line feed. A file
  // with nothing but a line end thus counts as empty.
  StripLineEnd(text);
  if (text.empty()) Fail(ExitStatus::Usage, Path + ": key file is empty");
  return key;
}

// One line from the terminal with echo off.
Secret PromptLine(int Tty, const std::string& Prompt) {
  if (write(Tty, Prompt.data(), Prompt.size()) < 0) {
    Fail(ExitStatus::IoError, std::string("cannot prompt for the key: ") + std::strerror(errno));
  }
  struct termios noEcho;
  bool haveTermios = tcgetattr(Tty, &gSavedTty) == 0;
  if (haveTermios) {
    noEcho = gSavedTty;
    noEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // The newline is still echoed, so that later output starts on a new line.
    noEcho.c_lflag |= ECHONL;
    // Set after gSavedTty is filled and before the handlers go in, so that a handler finds
    // settings it can restore.
    gTtyFd = Tty;
    std::signal(SIGINT, RestoreTtyAndReraise);
    std::signal(SIGTERM, RestoreTtyAndReraise);
    std::signal(SIGHUP, RestoreTtyAndReraise);
    tcsetattr(Tty, TCSAFLUSH, &noEcho);
  }
  Secret line;
  std::string& text = line.Mutable();
  text.reserve(1024);
  bool ended = false;
  for (;;) {
    char c;
    ssize_t n = read(Tty, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') {
      ended = true;
      break;
    }
    if (text.size() < 1023) text.push_back(c);
  }
  if (haveTermios) {
    tcsetattr(Tty, TCSAFLUSH, &gSavedTty);
    gTtyFd = -1;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
  }
  // End of input after some characters still yields a key. An empty line passes here and is
  // refused by PromptKey.
  if (!ended && text.empty()) Fail(ExitStatus::Usage, "no key typed");
  StripLineEnd(text);
  return line;
}

Secret PromptKey(const char* What, bool Confirm) {
  int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) {
    Fail(ExitStatus::Usage, std::string("cannot open the terminal to ask for the ") + What);
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{tty};
  std::string name(What);
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  Secret first = PromptLine(tty, name + ": ");
  if (first.Value().empty()) Fail(ExitStatus::Usage, std::string("empty ") + What);
  if (Confirm) {
    Secret again = PromptLine(tty, "Repeat " + std::string(What) + ": ");
    if (again.Value() != first.Value())
      Fail(ExitStatus::Usage, std::string(What) + "s do not match");
  }
  return first;
}

}  // namespace

// The callback keeps a reference to Options, which must outlive the parse.
void AddKeyOptions(CLI::App& Command, KeyOptions& Options) {
  auto* file = Command.add_option("--key-file", Options.KeyFile,
                                  "Read the key from FILE (one line; a final line break is "
                                  "not part of the key)");
  file->type_name("FILE");
  auto* key = Command.add_option_function<std::string>(
      "--key",
      [&Options](const std::string& Value) {
        Options.KeyText = Value;
        Options.HaveKeyText = true;
      },
      "The key itself (visible to other users of the machine; prefer --key-file or "
      "NORVANE_KEY)");
  key->type_name("TEXT");
  file->excludes(key);
}

bool KeyGivenWithoutPrompt(const KeyOptions& Options) {
  // A NORVANE_KEY that is set but empty counts as given: ReadKey refuses it instead of asking.
  return !Options.KeyFile.empty() || Options.HaveKeyText || std::getenv("NORVANE_KEY") != nullptr;
}

Secret ReadKey(KeyOptions& Options, const char* What, bool Confirm) {
  if (!Options.KeyFile.empty()) return ReadKeyFile(Options.KeyFile);
  if (Options.HaveKeyText) {
    std::cerr << "norvane: warning: a key given with --key is visible to other users of this "
                 "machine; prefer --key-file or NORVANE_KEY\n";
    Secret key(std::move(Options.KeyText));
    // After a move the size can be 0 while a short text's characters remain in the string's own
    // buffer, so the whole capacity is wiped. KeyText is empty from here on, so a second ReadKey
    // would report an empty key.
    WipeBytes(Options.KeyText.data(), Options.KeyText.capacity());
    Options.KeyText.clear();
    if (key.Value().empty()) Fail(ExitStatus::Usage, std::string("empty ") + What);
    return key;
  }
  if (const char* env = std::getenv("NORVANE_KEY")) {
    if (*env == '\0') Fail(ExitStatus::Usage, "NORVANE_KEY is empty");
    return Secret(std::string(env));
  }
  if (isatty(STDIN_FILENO)) return PromptKey(What, Confirm);
  Fail(ExitStatus::Usage, std::string("no ") + What +
                              " given: use --key-file FILE or NORVANE_KEY, or run at a "
                              "terminal to be asked");
}

}  // namespace norvane::tool
