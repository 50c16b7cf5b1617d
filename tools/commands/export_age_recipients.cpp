/*
 * Gathers the age side's inputs: it refuses command lines that would read standard input twice,
 * collects the recipients, and obtains the passphrase from a file, the environment or the
 * terminal. Files of both kinds pass through one size-limited reader that also accepts "-". The
 * standard-input check has to run before either reader, since a second reader of "-" would find
 * the stream already consumed. Errors end the command through Fail, so what the functions return
 * has passed their checks.
 */
#include "commands/export_age_recipients.h"

#include <cerrno>
#include <cstdlib>

#include "base/exit_status.h"
#include "norvane/age/norvane_age.h"
#include "platform/platform.h"
#include "terminal/read_secret.h"

namespace norvane::tool {
namespace {

constexpr size_t kMaxFileSize = 1024 * 1024;
constexpr size_t kMaxTyped = 1023;

// A file's name as messages show it: "-" is standard input, as for --key-file.
std::string FileName(const std::string& Path) {
  return Path == "-" ? "standard input" : platform::QuoteName(Path);
}

// The whole file (at most MaxSize bytes; "-": standard input) into Text.
void ReadSmallFile(const std::string& Path, size_t MaxSize, const char* What, std::string& Text) {
  const std::string name = FileName(Path);
  int error = 0;
  // Standard input is duplicated so that the ScopedFd below closes the copy and leaves descriptor
  // 0 open. An empty path is never opened; it is reported as ENOENT.
  int fd = Path.empty()  ? -1
           : Path == "-" ? platform::DuplicateFd(0, error)
                         : platform::OpenRead(Path, error);
  if (Path.empty()) error = ENOENT;
  if (fd < 0) Fail(ExitStatus::IoError, name + ": " + platform::ErrorText(error));
  platform::ScopedFd closer(fd);
  ReadSecretFd(fd, name, MaxSize, What, Text);
}

// Carriage return counts as a blank, so lines of a CRLF file work: " age1x\r" becomes "age1x".
std::string Trim(const std::string& Text) {
  const char* blanks = " \t\r";
  size_t first = Text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return Text.substr(first, Text.find_last_not_of(blanks) - first + 1);
}

void Check(const std::string& Recipient, const std::string& Where) {
  if (nv_age_recipient_check(Recipient.data(), Recipient.size()) != NV_AGE_OK) {
    Fail(ExitStatus::Usage, Where + ": " + nv_age_last_error_message());
  }
}

}  // namespace

void CheckStandardInputUses(const AgeOptions& Options, const std::string& InputPath,
                            const std::string& KeyFile) {
  // Each comparison adds 0 or 1. Input "-" with one "-R -" makes 2 and is refused, as is "-R -"
  // given twice.
  int uses = (InputPath == "-") + (KeyFile == "-") + (Options.PassphraseFile == "-");
  for (const std::string& path : Options.RecipientFiles) uses += path == "-";
  if (uses > 1) {
    Fail(ExitStatus::Usage,
         "standard input ('-') can be only one of the input, --key-file, -R and "
         "--passphrase-file");
  }
}

std::vector<std::string> ReadRecipients(const AgeOptions& Options) {
  std::vector<std::string> out;
  for (const std::string& r : Options.Recipients) {
    Check(r, "-r");
    out.push_back(r);
  }
  for (const std::string& path : Options.RecipientFiles) {
    std::string text;
    ReadSmallFile(path, kMaxFileSize, "recipients file", text);
    size_t count = 0, number = 0;
    // With <= an empty file still gets one pass, and at = end + 1 steps past the size to end the
    // loop. Skipped lines are numbered too, so messages give the line's real position in the file.
    for (size_t at = 0; at <= text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = Trim(text.substr(at, end - at));
      ++number;
      at = end + 1;
      if (line.empty() || line[0] == '#') continue;
      Check(line, FileName(path) + ":" + std::to_string(number));
      out.push_back(line);
      ++count;
    }
    // Counted per file: a file holding just comments is refused even if -r or another file
    // supplied recipients.
    if (count == 0) {
      Fail(ExitStatus::Usage, FileName(path) + ": no recipient in the recipients file");
    }
  }
  return out;
}

// The file wins over the environment, and that over the terminal. RunExportAge tests the same
// sources to decide whether to call this before the key is read, so a change here must be matched
// there.
Secret ReadPassphrase(const AgeOptions& Options) {
  Secret passphrase;
  if (!Options.PassphraseFile.empty()) {
    ReadSmallFile(Options.PassphraseFile, 64 * 1024, "passphrase file", passphrase.Mutable());
    std::string& text = passphrase.Mutable();
    // The passphrase is the file's first line, as a key file's key is (and as age's prompt
    // could take it); a second line that is not empty is refused rather than silently
    // dropped or kept inside the passphrase.
    const size_t end = text.find('\n');
    if (end != std::string::npos) {
      const size_t other = text.find_first_not_of("\r\n", end);
      if (other != std::string::npos) {
        Fail(ExitStatus::Usage, FileName(Options.PassphraseFile) +
                                    ": the passphrase file has more than one line (the "
                                    "passphrase is one line: remove the others)");
      }
      // Wiped before the resize, which merely shortens the string and leaves the old bytes in its
      // buffer. "pw\r\n\r\n" is cut to "pw\r" here and to "pw" below.
      WipeBytes(&text[end], text.size() - end);
      text.resize(end);
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) {
      Fail(ExitStatus::Usage, FileName(Options.PassphraseFile) + ": passphrase file is empty");
    }
    return passphrase;
  }
  if (const char* env = std::getenv("NORVANE_AGE_PASSPHRASE")) {
    // A variable that is set but empty is an error, not a reason to ask at the terminal.
    if (*env == '\0') Fail(ExitStatus::Usage, "NORVANE_AGE_PASSPHRASE is empty");
    return Secret(std::string(env));
  }
  std::unique_ptr<platform::Terminal> tty = platform::Terminal::OpenControlling();
  if (!tty) {
    Fail(ExitStatus::Usage,
         "no passphrase given and no terminal to ask for it: use --passphrase-file FILE or "
         "NORVANE_AGE_PASSPHRASE");
  }
  // Reserved up front so that growing to the longest entry does not reallocate and leave part of
  // the secret in freed memory.
  passphrase.Mutable().reserve(kMaxTyped + 1);
  if (!tty->ReadHidden("Age passphrase: ", passphrase.Mutable(), kMaxTyped)) {
    Fail(ExitStatus::Usage, "no passphrase typed");
  }
  if (passphrase.Value().empty()) Fail(ExitStatus::Usage, "empty passphrase");
  Secret again;
  again.Mutable().reserve(kMaxTyped + 1);
  tty->ReadHidden("Repeat age passphrase: ", again.Mutable(), kMaxTyped);
  if (again.Value() != passphrase.Value()) Fail(ExitStatus::Usage, "passphrases do not match");
  return passphrase;
}

}  // namespace norvane::tool
