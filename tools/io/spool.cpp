/*
 * Keeps a stream of bytes in an enciphered temporary file and hands it back as an Input. Write
 * appends at the current size, which is also the key-stream offset of the new bytes, and ReadAt
 * applies the cipher again at the offset it reads from. Finish moves the state, with its
 * descriptor and cipher, into a second Spool that a SpoolInput owns, so the order is Write,
 * Finish, then reads through that input. SpoolFolderFor chooses the folder from the output path.
 */
#include "io/spool.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "io/spool_cipher.h"

#include "base/secret.h"
#include "io/input.h"
#include "io/output.h"
#include "platform/platform.h"

namespace norvane::tool {
namespace {

constexpr size_t kBufferSize = 256 * 1024;

}  // namespace

struct Spool::State {
  std::string Name;
  int Fd = -1;
  int64_t Size = 0;
  int64_t MaxSize = INT64_MAX;
  std::string TooLarge;
  ExitStatus TooLargeStatus = ExitStatus::Usage;
  SpoolCipher Cipher;
  std::vector<uint8_t> Buffer;  // the enciphered copy of what is written
  // Write's buffer holds plain text between the copy and the enciphering, so it is wiped in case
  // the cipher failed in between.
  ~State() {
    WipeBytes(Buffer.data(), Buffer.size());
    int error;
    if (Fd >= 0) platform::CloseFd(Fd, error);
  }
};

namespace {

class SpoolInput final : public Input {
 public:
  explicit SpoolInput(std::unique_ptr<Spool> From, const std::string& Name)
      : Input(Name), FSpool(std::move(From)) {}
  int64_t Size() const override { return FSpool->Size(); }
  void ReadStored(int64_t Offset, void* Buffer, size_t Count) override {
    FSpool->ReadAt(Offset, Buffer, Count);
  }
  // With no identity to compare, Output's check for writing over its own input does not apply to a
  // spool.
  bool Identity(uint64_t&, uint64_t&) const override { return false; }

 private:
  std::unique_ptr<Spool> FSpool;
};

}  // namespace

Spool::Spool(const std::string& Folder, std::string Name, int64_t MaxSize, std::string TooLarge,
             ExitStatus TooLargeStatus)
    : F(std::make_unique<State>()) {
  F->Name = std::move(Name);
  F->MaxSize = MaxSize;
  F->TooLarge = std::move(TooLarge);
  F->TooLargeStatus = TooLargeStatus;
  const std::string folder = Folder.empty() ? platform::TempFolder() : Folder;
  int error = 0;
  F->Fd = platform::CreateSpoolFile(folder, error);
  if (F->Fd < 0) {
    Fail(ExitStatus::IoError, "cannot create a spool file for " + NameForMessage(F->Name) + " in " +
                                  platform::QuoteName(folder) + ": " + platform::ErrorText(error));
  }
}

Spool::Spool(std::unique_ptr<State> From) : F(std::move(From)) {}

Spool::~Spool() = default;

int64_t Spool::Size() const {
  return F->Size;
}

void Spool::Write(const void* Data, size_t Count) {
  State& s = *F;
  // Tested before anything is written, so a refused call leaves the spool unchanged. With MaxSize
  // 10 and Size 8, 2 more bytes pass and 3 are refused.
  if (s.Size + static_cast<int64_t>(Count) > s.MaxSize) {
    Fail(s.TooLargeStatus, NameForMessage(s.Name) + s.TooLarge);
  }
  if (s.Buffer.empty()) s.Buffer.resize(kBufferSize);
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  // 600 KiB goes out as pieces of 256, 256 and 88 KiB, each enciphered in the buffer because the
  // cipher works in place.
  while (Count > 0) {
    const size_t part = std::min(Count, s.Buffer.size());
    std::copy(p, p + part, s.Buffer.begin());
    s.Cipher.Apply(static_cast<uint64_t>(s.Size), s.Buffer.data(), part);
    int error = 0;
    if (!platform::WriteAll(s.Fd, s.Buffer.data(), part, error)) {
      Fail(ExitStatus::IoError,
           "spool file for " + NameForMessage(s.Name) + ": " + platform::ErrorText(error));
    }
    // Advances only after a complete write, so ReadAt's bound never covers bytes that failed to
    // reach the file.
    s.Size += static_cast<int64_t>(part);
    p += part;
    Count -= part;
  }
}

void Spool::ReadAt(int64_t Offset, void* Buffer, size_t Count) {
  State& s = *F;
  if (Offset < 0 || Offset + static_cast<int64_t>(Count) > s.Size) {
    Fail(ExitStatus::IoError, "spool file for " + NameForMessage(s.Name) + ": read past the end");
  }
  int error = 0;
  int64_t n = platform::ReadAt(s.Fd, Buffer, Count, Offset, error);
  // A short read sets no error of its own, so it is reported as EIO.
  if (n < 0 || static_cast<size_t>(n) != Count) {
    Fail(ExitStatus::IoError, "spool file for " + NameForMessage(s.Name) + ": " +
                                  platform::ErrorText(n < 0 ? error : EIO));
  }
  s.Cipher.Apply(static_cast<uint64_t>(Offset), static_cast<uint8_t*>(Buffer), Count);
}

std::unique_ptr<Input> Spool::Finish() {
  // The file moves to a spool of the input's own.
  const std::string name = F->Name;
  // F is null after the move: the name has to be copied first, and no other method may be called
  // on this spool afterwards.
  return std::make_unique<SpoolInput>(std::unique_ptr<Spool>(new Spool(std::move(F))), name);
}

std::string SpoolFolderFor(const std::string& OutputPath) {
  if (OutputPath == "-" || OutputPath.empty()) return platform::TempFolder();
  std::string resolved;
  int error = 0;
  if (!platform::ResolveLinks(OutputPath, resolved, error)) return FolderOf(OutputPath);
  if (platform::DescriptorOfName(resolved) >= 0) return platform::TempFolder();
  platform::FileInfo info;
  if (platform::StatPath(resolved, info, error) && info.Kind != platform::FileKind::Regular) {
    return platform::TempFolder();
  }
  // Also reached when the target does not exist yet. For a link, this is the folder of the file it
  // leads to, not the link's own.
  return FolderOf(resolved);
}

}  // namespace norvane::tool
