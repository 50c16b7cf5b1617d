/*
 * Gives the formats one way to read at any offset, whatever the source is. OpenInput picks the
 * path: a regular file becomes a FileInput that reads through its descriptor, and other sources
 * are copied to a spool until they end. Reads then go through ReadAt, which serves bytes from the
 * start held by KeepStart when it can and otherwise calls the source's own ReadStored.
 */
#include "io/input.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/exit_status.h"
#include "base/secret.h"
#include "io/output.h"
#include "io/spool.h"
#include "platform/platform.h"

namespace norvane::tool {
namespace {

// POSIX reads by position with pread, which leaves the descriptor alone; Windows moves the
// handle's position for the read and puts it back, so that two reads at once would race.
#if defined(_WIN32)
constexpr bool kReadsInParallel = false;
#else
constexpr bool kReadsInParallel = true;
#endif

[[noreturn]] void FailIo(const std::string& Name, int Error) {
  Fail(ExitStatus::IoError, NameForMessage(Name) + ": " + platform::ErrorText(Error));
}

// Owns its descriptor and closes it when destroyed. The size is the one found at opening and is
// not refreshed.
class FileInput : public Input {
 public:
  // Base is where the input starts in the file: standard input may be positioned inside it.
  FileInput(std::string Name, int Fd, int64_t Size, uint64_t Device, uint64_t Inode, int64_t Base,
            bool HasIdentity)
      : Input(std::move(Name)),
        FFd(Fd),
        FSize(Size),
        FDevice(Device),
        FInode(Inode),
        FBase(Base),
        FHasIdentity(HasIdentity) {}
  ~FileInput() override {
    int error;
    platform::CloseFd(FFd, error);
  }

  // Offsets and size count from FBase: for a 100-byte file entered at 30, Size is 70 and offset 0
  // reads byte 30.
  int64_t Size() const override { return FSize - FBase; }

  void ReadStored(int64_t Offset, void* Buffer, size_t Count) override {
    int error = 0;
    int64_t n = platform::ReadAt(FFd, Buffer, Count, Offset + FBase, error);
    if (n < 0) FailIo(Name(), error);
    // The caller asks only for bytes inside the size noted at opening, so a short read means that
    // the file has lost its end since.
    if (static_cast<size_t>(n) != Count) {
      Fail(ExitStatus::IoError, NameForMessage(Name()) + ": file shrank while it was being read");
    }
  }

  bool ReadsInParallel() const override { return kReadsInParallel; }

  // Device and Inode are written in any case; they mean something only when the result is true.
  bool Identity(uint64_t& Device, uint64_t& Inode) const override {
    Device = FDevice;
    Inode = FInode;
    return FHasIdentity;
  }

 private:
  int FFd;
  int64_t FSize;
  uint64_t FDevice, FInode;
  int64_t FBase;
  bool FHasIdentity;
};

}  // namespace

void Input::ReadAt(int64_t Offset, void* Buffer, size_t Count) {
  const auto kept = static_cast<int64_t>(FStart.Size());
  // Comparing with kept - Offset avoids a sum that could overflow. With 12 bytes kept, 8 bytes
  // from offset 4 come from memory, while 9 bytes are read wholly from the source.
  if (Offset >= 0 && Offset <= kept && static_cast<int64_t>(Count) <= kept - Offset) {
    if (Count > 0) std::memcpy(Buffer, FStart.Value().data() + Offset, Count);
    return;
  }
  ReadStored(Offset, Buffer, Count);
}

const std::string& Input::KeepStart(size_t Count) {
  // The count is cut to the input's size, and an empty input is not read at all. FStart is
  // replaced only after the read has succeeded, so a failure leaves the earlier bytes in place.
  // The returned reference shows the new bytes after another call.
  Secret start(static_cast<size_t>(std::min<int64_t>(Size(), static_cast<int64_t>(Count))));
  if (start.Size() > 0) ReadStored(0, start.Data(), start.Size());
  FStart = std::move(start);
  return FStart.Value();
}

namespace {

// Leaves Fd open for the caller to close. The chunk buffer holds input in clear, so it is wiped on
// each way out of the loop: a read error, a failed spool write and the normal end.
std::unique_ptr<Input> SpoolStream(int Fd, const std::string& Name) {
  Spool spool(platform::TempFolder(), Name);
  std::vector<char> chunk(256 * 1024);
  int error = 0;
  for (;;) {
    const int64_t n = platform::ReadSome(Fd, chunk.data(), chunk.size(), error);
    if (n < 0) {
      WipeBytes(chunk.data(), chunk.size());
      FailIo(Name, error);
    }
    if (n == 0) break;
    try {
      spool.Write(chunk.data(), static_cast<size_t>(n));
    } catch (...) {
      WipeBytes(chunk.data(), chunk.size());
      throw;
    }
  }
  WipeBytes(chunk.data(), chunk.size());
  return spool.Finish();
}

}  // namespace

std::string NameForMessage(const std::string& Name) {
  return Name == "standard input" || Name == "standard output" ? Name : platform::QuoteName(Name);
}

std::unique_ptr<Input> RegularFileInput(int Fd, const std::string& Path,
                                        const platform::FileInfo& Info) {
  return std::make_unique<FileInput>(Path, Fd, Info.Size, Info.Device, Info.Inode, 0, true);
}

std::unique_ptr<Input> OpenInput(const std::string& Path) {
  int error = 0;
  platform::FileInfo info;
  if (Path == "-") {
    int64_t base = platform::CurrentOffset(0);
    // A position beyond the end would make Size negative, so such a standard input is spooled
    // instead, like a pipe.
    if (platform::StatFd(0, info, error) && info.Kind == platform::FileKind::Regular && base >= 0 &&
        base <= info.Size) {
      // FileInput closes its descriptor, so it gets a duplicate and descriptor 0 stays open.
      int fd = platform::DuplicateFd(0, error);
      if (fd < 0) FailIo("standard input", error);
      return std::make_unique<FileInput>("standard input", fd, info.Size, info.Device, info.Inode,
                                         base, true);
    }
    return SpoolStream(0, "standard input");
  }
  if (Path.empty()) FailIo(Path, ENOENT);
  int fd = platform::OpenRead(Path, error);
  if (fd < 0) FailIo(Path, error);
  if (!platform::StatFd(fd, info, error)) {
    platform::CloseFd(fd, error);
    FailIo(Path, error);
  }
  if (info.Kind == platform::FileKind::Directory) {
    platform::CloseFd(fd, error);
    FailIo(Path, EISDIR);
  }
  // The FileInput takes fd over here, so the closer below must come after this return, or fd would
  // be closed twice.
  if (info.Kind == platform::FileKind::Regular) return RegularFileInput(fd, Path, info);
  // Closes fd once the copy is done, also when SpoolStream throws.
  platform::ScopedFd closer(fd);
  return SpoolStream(fd, Path);
}

}  // namespace norvane::tool
