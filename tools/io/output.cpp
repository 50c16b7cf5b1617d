#include "io/output.h"

#include <cerrno>

#include "base/exit_status.h"
#include "base/text_digest.h"
#include "io/input.h"
#include "platform/platform.h"

namespace norvane::tool {
namespace {

constexpr size_t kBufferSize = 256 * 1024;

[[noreturn]] void FailIo(const std::string& Name, int Error) {
  Fail(ExitStatus::IoError, NameForMessage(Name) + ": " + platform::ErrorText(Error));
}

// A failed write: to standard output it is the "write error" that every command reports
// for its standard streams.
[[noreturn]] void FailWrite(const std::string& Name, bool StandardOutput, int Error) {
  if (StandardOutput) Fail(ExitStatus::IoError, "write error: " + platform::ErrorText(Error));
  FailIo(Name, Error);
}

}  // namespace

struct Output::Attributes {
  platform::FileInfo Info;
};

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

void Output::CheckNotInput(const std::string& Path, const platform::FileInfo& Target, bool Exists,
                           const OutputOptions& Options) {
  uint64_t device, inode;
  if (Exists && !Options.InPlace && Options.Source != nullptr &&
      Options.Source->Identity(device, inode) && device == Target.Device && inode == Target.Inode) {
    Fail(ExitStatus::Usage,
         platform::QuoteName(Path) + ": output is the input file (use --in-place to replace it)");
  }
}

std::unique_ptr<Output> Output::OpenDescriptor(const std::string& Path, int Descriptor,
                                               const OutputOptions& Options) {
  if (Options.InPlace) {
    Fail(ExitStatus::Usage, platform::QuoteName(Path) + ": --in-place needs a regular file");
  }
  int error = 0;
  platform::FileInfo info;
  if (!platform::StatFd(Descriptor, info, error)) FailIo(Path, error);
  CheckNotInput(Path, info, true, Options);
  if (Options.Binary && platform::IsTerminal(Descriptor)) {
    Fail(ExitStatus::Usage,
         "refusing to write binary output to a terminal (use -o FILE, or --armor)");
  }
  // A second descriptor of the same open file: its offset is the one the shell's
  // redirection set up, shared with whatever writes before and after.
  int fd = platform::DuplicateFd(Descriptor, error);
  if (fd < 0) FailIo(Path, error);
  auto output = std::unique_ptr<Output>(new Output(Path, fd));
  output->FOwnsFd = true;
  return output;
}

Output::Output(std::string Name, int Fd) : FName(std::move(Name)), FFd(Fd) {
  FBuffer.reserve(kBufferSize);
}

std::unique_ptr<Output> Output::Open(const std::string& Path, const OutputOptions& Options) {
  if (Path.empty()) FailIo(Path, ENOENT);
  if (Path == "-") {
    if (Options.Binary && platform::IsTerminal(1)) {
      Fail(ExitStatus::Usage,
           "refusing to write binary output to a terminal (use -o FILE, or --armor)");
    }
    // Standard output redirected to the input file itself (1<> FILE) would overwrite it
    // while it is read.
    platform::FileInfo info;
    int error = 0;
    uint64_t device, inode;
    if (!Options.InPlace && Options.Source != nullptr && platform::StatFd(1, info, error) &&
        info.Kind == platform::FileKind::Regular && Options.Source->Identity(device, inode) &&
        device == info.Device && inode == info.Inode) {
      Fail(ExitStatus::Usage,
           NameForMessage(Options.Source->Name()) + ": input file is output file");
    }
    return std::unique_ptr<Output>(new Output("standard output", 1));
  }
  // Through symbolic links, also a dangling one, the file they lead to is written.
  std::string targetPath, refused;
  int error = 0;
  if (!platform::ResolveLinks(Path, targetPath, error, &refused)) {
    if (!refused.empty()) {
      Fail(ExitStatus::IoError,
           platform::QuoteName(Path) + ": refusing to follow the symbolic link " +
               platform::QuoteName(refused) +
               " in a sticky folder that everybody may write: the link belongs neither to "
               "you nor to the folder's owner");
    }
    FailIo(Path, error);
  }
  const int descriptor = platform::DescriptorOfName(targetPath);
  if (descriptor >= 0) return OpenDescriptor(Path, descriptor, Options);
  platform::FileInfo target;
  bool exists = platform::StatPath(targetPath, target, error);
  if (!exists && error != ENOENT) FailIo(Path, error);
  if (exists && target.Kind == platform::FileKind::Directory) FailIo(Path, EISDIR);
  CheckNotInput(Path, target, exists, Options);
  if (exists && target.Kind != platform::FileKind::Regular) {
    // A device, a FIFO or a socket (such as /dev/null) is written as it is: it cannot be
    // replaced by a file, and must not be.
    if (Options.InPlace) {
      Fail(ExitStatus::Usage, platform::QuoteName(Path) + ": --in-place needs a regular file");
    }
    int fd = platform::OpenWriteExisting(Path, error);
    if (fd < 0) FailIo(Path, error);
    // A regular file put in the device's place meanwhile would be overwritten in place.
    platform::FileInfo opened;
    if (platform::StatFd(fd, opened, error) && opened.Kind == platform::FileKind::Regular) {
      platform::CloseFd(fd, error);
      Fail(ExitStatus::IoError, platform::QuoteName(Path) + ": changed while it was opened");
    }
    if (Options.Binary && platform::IsTerminal(fd)) {
      platform::CloseFd(fd, error);
      Fail(ExitStatus::Usage, "refusing to write binary output to a terminal");
    }
    auto output = std::unique_ptr<Output>(new Output(Path, fd));
    output->FOwnsFd = true;
    return output;
  }
  if (exists && !Options.Force) {
    // Read-only for the caller, or for everybody (which root could still write).
    if (!platform::MayWrite(targetPath) || (target.Permissions & 0222) == 0) {
      Fail(ExitStatus::Usage,
           platform::QuoteName(Path) + ": the file is read-only (use --force to replace it)");
    }
    if (target.Links > 1) {
      Fail(ExitStatus::Usage,
           platform::QuoteName(Path) + ": the file has " + std::to_string(target.Links) +
               " hard links, which would keep the old content (use --force to replace "
               "this name alone)");
    }
  }
  std::string temp;
  const std::string folder = FolderOf(targetPath);
  int fd = Options.Named ? platform::CreateTempFile(folder, BaseOf(targetPath), temp, error)
                         : platform::CreateTargetFile(folder, BaseOf(targetPath), temp, error);
  if (fd < 0) FailIo(Path, error);
  auto output = std::unique_ptr<Output>(new Output(Path, fd));
  output->FTempPath = temp;
  output->FTargetPath = targetPath;
  output->FFolder = folder;
  if (exists) {
    output->FOld = std::make_unique<Attributes>();
    output->FOld->Info = target;
  }
  return output;
}

Output::~Output() {
  int error;
  if (FOwnsFd) platform::CloseFd(FFd, error);
  if (FTargetPath.empty() || FCommitted) return;
  // A new file with no name goes with its descriptor.
  if (FFd >= 0) platform::CloseFd(FFd, error);
  if (!FTempPath.empty()) platform::RemoveFile(FTempPath);
}

void Output::Write(const void* Data, size_t Count) {
  const char* p = static_cast<const char*>(Data);
  if (FDigest != nullptr) FDigest->Update(p, Count);
  if (FBuffer.size() + Count > kBufferSize) Flush();
  if (Count >= kBufferSize) {
    int error = 0;
    if (!platform::WriteAll(FFd, p, Count, error)) {
      FailWrite(FName, FTargetPath.empty() && !FOwnsFd && FFd == 1, error);
    }
    FSent += static_cast<int64_t>(Count);
    return;
  }
  FBuffer.insert(FBuffer.end(), p, p + Count);
}

void Output::Flush() {
  int error = 0;
  if (!FBuffer.empty() && !platform::WriteAll(FFd, FBuffer.data(), FBuffer.size(), error)) {
    FBuffer.clear();
    FailWrite(FName, FTargetPath.empty() && !FOwnsFd && FFd == 1, error);
  }
  FSent += static_cast<int64_t>(FBuffer.size());
  FBuffer.clear();
}

void Output::Commit() {
  Flush();
  int error = 0;
  if (FOwnsFd) {
    FOwnsFd = false;
    if (!platform::CloseFd(FFd, error)) FailIo(FName, error);
  }
  if (FTargetPath.empty()) return;
  // The new file takes the old one's permissions, owner and group where the caller may;
  // a new one gets the usual permissions. Until now only the caller could read it.
  if (FOld) {
    bool ownerKept = false;
    if (!platform::CopyAttributes(FFd, FOld->Info, ownerKept, error)) FailIo(FName, error);
  } else if (!platform::SetPermissions(FFd, platform::NewFilePermissions(), error)) {
    FailIo(FName, error);
  }
  if (!platform::SyncFd(FFd, error)) FailIo(FName, error);
  // Complete and synced: only now does it get a name, for the rename over the target.
  if (FTempPath.empty() &&
      !platform::NameTargetFile(FFd, FFolder, BaseOf(FTargetPath), FTempPath, error)) {
    FailIo(FName, error);
  }
  int fd = FFd;
  FFd = -1;
  if (!platform::CloseFd(fd, error)) FailIo(FName, error);
  if (!platform::ReplaceFile(FTempPath, FTargetPath, error)) FailIo(FName, error);
  FCommitted = true;
}

}  // namespace norvane::tool
