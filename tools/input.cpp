/*
 * Gives random access to a file, standard input or bytes in memory through one interface.
 * OpenInput picks the form: a regular file stays open and is read on demand, while anything else
 * is read to its end by ReadStream and kept by MemoryInput. A FileInput owns its descriptor and
 * closes it when destroyed.
 */
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exit_status.h"

namespace norvane::tool {
namespace {

[[noreturn]] void FailIo(const std::string& Name, int Error) {
  Fail(ExitStatus::IoError, Name + ": " + std::strerror(Error));
}

class FileInput final : public Input {
 public:
  // Base is where the input starts in the file: standard input may be positioned inside it.
  FileInput(std::string Name, int Fd, const struct stat& Info, int64_t Base)
      : Input(std::move(Name)), FFd(Fd), FInfo(Info), FBase(Base) {}
  ~FileInput() override { close(FFd); }

  int64_t Size() const override { return FInfo.st_size - FBase; }

  void ReadAt(int64_t Offset, void* Buffer, size_t Count) override {
    // Callers count from the input's start: with a base of 100, offset 5 is byte 105 of the file.
    Offset += FBase;
    char* p = static_cast<char*>(Buffer);
    while (Count > 0) {
      // pread may return fewer bytes than asked, hence the loop, and it leaves the descriptor's
      // own position alone.
      ssize_t n = pread(FFd, p, Count, Offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailIo(Name(), errno);
      if (n == 0) Fail(ExitStatus::IoError, Name() + ": file shrank while it was being read");
      p += n;
      Offset += n;
      Count -= static_cast<size_t>(n);
    }
  }

  bool Identity(uint64_t& Device, uint64_t& Inode) const override {
    Device = FInfo.st_dev;
    Inode = FInfo.st_ino;
    return true;
  }

 private:
  int FFd;
  struct stat FInfo;
  int64_t FBase;
};

class BytesInput final : public Input {
 public:
  BytesInput(std::string Name, std::string Bytes)
      : Input(std::move(Name)), FBytes(std::move(Bytes)) {}

  int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }

  void ReadAt(int64_t Offset, void* Buffer, size_t Count) override {
    // With 10 bytes held, offset 8 and count 2 pass, but count 3 reaches 11 and fails.
    if (Offset < 0 || static_cast<uint64_t>(Offset) + Count > FBytes.size()) {
      Fail(ExitStatus::IoError, Name() + ": read past the end");
    }
    std::memcpy(Buffer, FBytes.data() + Offset, Count);
  }

  bool Identity(uint64_t&, uint64_t&) const override { return false; }

 private:
  std::string FBytes;
};

std::string ReadStream(int Fd, const std::string& Name) {
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(Fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailIo(Name, errno);
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace

std::string Input::ReadAll() {
  std::string bytes(static_cast<size_t>(Size()), '\0');
  if (!bytes.empty()) ReadAt(0, bytes.data(), bytes.size());
  return bytes;
}

std::unique_ptr<Input> OpenInput(const std::string& Path) {
  if (Path.empty() || Path == "-") {
    struct stat info;
    // A pipe has no position, so base is -1 there and the stream is read instead.
    off_t base = lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && base >= 0 &&
        base <= info.st_size) {
      // FileInput closes what it holds, so it gets a duplicate and descriptor 0 stays open. If dup
      // fails, the stream is read instead.
      int fd = dup(STDIN_FILENO);
      if (fd >= 0) return std::make_unique<FileInput>("standard input", fd, info, base);
    }
    return MemoryInput("standard input", ReadStream(STDIN_FILENO, "standard input"));
  }
  int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailIo(Path, errno);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    // close may change errno, so the cause is saved first.
    int err = errno;
    close(fd);
    FailIo(Path, err);
  }
  // Opening a directory for reading succeeds, so it has to be refused here.
  if (S_ISDIR(info.st_mode)) {
    close(fd);
    FailIo(Path, EISDIR);
  }
  if (S_ISREG(info.st_mode)) return std::make_unique<FileInput>(Path, fd, info, 0);
  std::string bytes = ReadStream(fd, Path);
  close(fd);
  return MemoryInput(Path, std::move(bytes));
}

std::unique_ptr<Input> MemoryInput(std::string Name, std::string Bytes) {
  return std::make_unique<BytesInput>(std::move(Name), std::move(Bytes));
}

}  // namespace norvane::tool
