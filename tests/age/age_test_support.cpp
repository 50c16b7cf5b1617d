/*
 * Turns a text into an age file in memory by driving the C writer from create to destroy, and runs
 * programs as child processes whose wait status is folded into one number. Encrypt hands the
 * writer a string as the sink's context, and Collect appends each piece of output to it. The two
 * runners share ArgvOf and StatusOf but differ in their channels: RunProgram redirects the
 * standard streams to files, RunWithTerminal reads and answers over a pseudo-terminal.
 */
#include "age_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "norvane/age/norvane_age.h"

namespace norvane::age::test {
namespace {

// Context must be the std::string given to nv_age_writer_start; returning 0 tells the writer that
// the piece was taken.
int Collect(void* Context, const uint8_t* Data, size_t Size) {
  static_cast<std::string*>(Context)->append(reinterpret_cast<const char*>(Data), Size);
  return 0;
}

// The pointers borrow from Argv's strings, so Argv must outlive the result unchanged. execv finds
// the end of the list by the closing null.
std::vector<char*> ArgvOf(const std::vector<std::string>& Argv) {
  std::vector<char*> out;
  for (const std::string& a : Argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// An exit with 3 gives 3; a death by SIGKILL (9) gives 137.
int StatusOf(int Wait) {
  if (WIFEXITED(Wait)) return WEXITSTATUS(Wait);
  if (WIFSIGNALED(Wait)) return 128 + WTERMSIG(Wait);
  return -1;
}

}  // namespace

std::string Encrypt(const std::string& Text, const TWriteOptions& Options) {
  nv_age_writer* writer = nullptr;
  std::string out;
  EXPECT_EQ(nv_age_writer_create(&writer), NV_AGE_OK);
  bool ok = true;
  for (const std::string& r : Options.Recipients) {
    ok &= nv_age_writer_add_recipient(writer, r.data(), r.size()) == NV_AGE_OK;
  }
  if (!Options.Passphrase.empty()) {
    ok &= nv_age_writer_set_passphrase(
              writer, reinterpret_cast<const uint8_t*>(Options.Passphrase.data()),
              Options.Passphrase.size(), Options.Log2WorkFactor) == NV_AGE_OK;
  }
  ok &= nv_age_writer_set_armor(writer, Options.Armor ? 1 : 0) == NV_AGE_OK;
  ok &= nv_age_writer_start(writer, Collect, &out) == NV_AGE_OK;
  const auto* data = reinterpret_cast<const uint8_t*>(Text.data());
  // With an empty text the piece is 0 as well, which is harmless: the loop below does not run, so
  // it cannot stand still on a step of 0.
  size_t piece = Options.Piece == 0 ? Text.size() : Options.Piece;
  for (size_t at = 0; ok && at < Text.size(); at += piece) {
    size_t part = Text.size() - at < piece ? Text.size() - at : piece;
    ok &= nv_age_writer_write(writer, data + at, part) == NV_AGE_OK;
  }
  // finish is skipped once a call has failed, while destroy below runs either way.
  ok &= ok && nv_age_writer_finish(writer) == NV_AGE_OK;
  EXPECT_TRUE(ok) << nv_age_last_error_message();
  nv_age_writer_destroy(writer);
  return ok ? out : std::string();
}

std::string Pattern(size_t Size, uint32_t Seed) {
  std::string out(Size, '\0');
  // The + 1 keeps seed 0 off the all-zero state, which the xorshift steps below could not leave.
  // The same seed gives the same bytes.
  uint32_t x = Seed * 2654435761u + 1;
  for (size_t i = 0; i < Size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

TTempFolder::TTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/norvane-age-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable copy with its own
  // terminator.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  FPath = name.data();
}

TTempFolder::~TTempFolder() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal there instead of throwing out of the
  // destructor.
  std::filesystem::remove_all(FPath, ignored);
}

void WriteFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  ASSERT_TRUE(out.good()) << Path;
}

// A file that cannot be opened reads as an empty string, without failing the test.
std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int RunProgram(const std::vector<std::string>& Argv, const std::string& InputPath,
               const std::string& OutputPath, std::string* Errors) {
  TTempFolder errors;
  const std::string errorPath = errors.File("stderr");
  pid_t child = fork();
  if (child == 0) {
    int in = open(InputPath.empty() ? "/dev/null" : InputPath.c_str(), O_RDONLY);
    int out = open(OutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 means that a stream could not be opened, 127 that the program could not be started.
    // _exit leaves out the exit handlers and buffered output inherited from the test process.
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv = ArgvOf(Argv);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wait = 0;
  while (waitpid(child, &wait, 0) < 0 && errno == EINTR) {
  }
  if (Errors != nullptr) *Errors = ReadFile(errorPath);
  return StatusOf(wait);
}

int RunWithTerminal(const std::vector<std::string>& Argv, const std::string& Answer, int Answers,
                    std::string* Shown) {
  int master = -1;
  // The child gets the terminal's other end as its standard streams and as its controlling
  // terminal, so a prompt written to /dev/tty arrives at master too.
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::vector<char*> argv = ArgvOf(Argv);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string shown, pending;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // No timing: the child ends or closes the terminal; poll only avoids a busy wait.
    if (poll(&p, 1, -1) < 0 && errno == EINTR) continue;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed the terminal
    shown.append(buffer, static_cast<size_t>(n));
    // Holds the output since the last answer, so a prompt split over two reads is still
    // recognised.
    pending.append(buffer, static_cast<size_t>(n));
    std::string lower;
    for (char c : pending)
      lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // Waiting for the colon as well keeps the answer back until more than the bare word has
    // arrived.
    if (Answers > 0 && lower.find("passphrase") != std::string::npos &&
        lower.find(':') != std::string::npos) {
      std::string line = Answer + "\n";
      if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
      --Answers;
      // Without this the prompt just answered would match again on the next read.
      pending.clear();
    }
  }
  // Closing before the wait hangs up the terminal, so a child still reading from it does not block
  // waitpid.
  close(master);
  int wait = 0;
  while (waitpid(child, &wait, 0) < 0 && errno == EINTR) {
  }
  if (Shown != nullptr) *Shown = shown;
  return StatusOf(wait);
}

}  // namespace norvane::age::test
