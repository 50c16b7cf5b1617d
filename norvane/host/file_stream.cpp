// 64-bit file offsets on 32-bit POSIX systems too.
#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64
#endif

#include "norvane/host/file_stream.h"

#include "norvane/host/file_stream_access.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "norvane/host/exception.h"
#include "norvane/host/file_errors.h"
#include "norvane/host/format.h"
#include "norvane/host/secure_wipe.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace norvane {

namespace {

#if defined(_WIN32)
int OpenHandle(const std::string& Name, int Flags) {
  // Binary mode keeps the C runtime from translating line ends, which would make the byte counts
  // differ from the file offsets that the buffer relies on.
  return _open(Name.c_str(), Flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
int64_t SysSeek(int Handle, int64_t Offset, int Whence) {
  return _lseeki64(Handle, Offset, Whence);
}
int64_t SysRead(int Handle, void* Data, int32_t Count) {
  return _read(Handle, Data, static_cast<unsigned int>(Count));
}
int64_t SysWrite(int Handle, const void* Data, int32_t Count) {
  return _write(Handle, Data, static_cast<unsigned int>(Count));
}
int SysResize(int Handle, int64_t Size) {
  // _chsize_s returns the error instead of -1, so it is turned into the ftruncate convention that
  // SetSize expects: -1 with the reason in errno.
  const errno_t e = _chsize_s(Handle, Size);
  if (e != 0) errno = e;
  return e == 0 ? 0 : -1;
}
void SysClose(int Handle) {
  _close(Handle);
}
bool IsDirectory(int Handle) {
  struct _stat64 Info;
  return _fstat64(Handle, &Info) == 0 && (Info.st_mode & _S_IFMT) == _S_IFDIR;
}
constexpr int kRead = _O_RDONLY, kWrite = _O_WRONLY, kReadWrite = _O_RDWR;
constexpr int kCreate = _O_RDWR | _O_CREAT | _O_TRUNC;
#else
// A signal can interrupt the call before it has done anything; repeating it on EINTR keeps that
// from showing up as a failure. The read, write and resize wrappers below do the same.
int OpenHandle(const std::string& Name, int Flags) {
  int h;
  do {
    h = ::open(Name.c_str(), Flags | O_CLOEXEC, 0666);
  } while (h < 0 && errno == EINTR);
  return h;
}
int64_t SysSeek(int Handle, int64_t Offset, int Whence) {
  return ::lseek(Handle, static_cast<off_t>(Offset), Whence);
}
int64_t SysRead(int Handle, void* Data, int32_t Count) {
  ssize_t n;
  do {
    n = ::read(Handle, Data, static_cast<size_t>(Count));
  } while (n < 0 && errno == EINTR);
  return n;
}
int64_t SysWrite(int Handle, const void* Data, int32_t Count) {
  ssize_t n;
  do {
    n = ::write(Handle, Data, static_cast<size_t>(Count));
  } while (n < 0 && errno == EINTR);
  return n;
}
int SysResize(int Handle, int64_t Size) {
  int r;
  do {
    r = ::ftruncate(Handle, static_cast<off_t>(Size));
  } while (r < 0 && errno == EINTR);
  return r;
}
// Not repeated on EINTR, unlike the other calls: Linux has released the descriptor by then, and a
// second close could hit one that another thread has just opened.
void SysClose(int Handle) {
  ::close(Handle);
}
bool IsDirectory(int Handle) {
  struct stat Info;
  return ::fstat(Handle, &Info) == 0 && S_ISDIR(Info.st_mode);
}
constexpr int kRead = O_RDONLY, kWrite = O_WRONLY, kReadWrite = O_RDWR;
constexpr int kCreate = O_RDWR | O_CREAT | O_TRUNC;
#endif

}  // namespace

namespace internal {
int64_t FileStreamSystemCalls(const TFileStream& Stream) {
  return TFileStreamAccess::SystemCalls(Stream);
}
}  // namespace internal

int64_t TFileStreamAccess::SystemCalls(const TFileStream& Stream) {
  return Stream.FSystemCalls;
}

detail::TByteWindow TFileStreamAccess::BufferedAtPosition(TFileStream& Stream) {
  // The condition under which Read and Write both take their first step (the buffer lies
  // at real file offsets, so Write's overflow check cannot fail there).
  const TFileStream& s = Stream;
  if (!s.FCanRead || !s.FCanWrite || s.FPosition < s.FBufStart) return {nullptr, 0};
  // With FBufStart 100, FBufLen 50 and FPosition 130, 20 bytes remain, starting at FBuffer + 30. A
  // position at or past the buffer's end gives zero or less, hence the test below.
  const int64_t Count = s.FBufStart + s.FBufLen - s.FPosition;
  if (Count <= 0) return {nullptr, 0};
  return {s.FBuffer.get() + (s.FPosition - s.FBufStart), Count};
}

// Count must not exceed what BufferedAtPosition returned. The bytes were in the buffer already, so
// neither FBufLen nor FSize has to grow.
void TFileStreamAccess::RewrittenInPlace(TFileStream& Stream, int32_t Count) {
  // What Write's first step leaves for the same bytes; the dirty range of several writes
  // of consecutive bytes is the one of a single write of them all.
  Stream.MarkDirty(static_cast<int32_t>(Stream.FPosition - Stream.FBufStart), Count);
  Stream.FPosition += Count;
}

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName) {
  // All eight high bits must be set to create; the low bits are then ignored. Otherwise only the
  // two lowest bits select the mode, and of their values only 3 is refused.
  const bool Create = (Mode & fmCreate) == fmCreate;
  int Flags = kCreate;
  FCanRead = FCanWrite = true;
  if (!Create) {
    switch (Mode & 3) {
      case fmOpenRead:
        Flags = kRead;
        FCanWrite = false;
        break;
      case fmOpenWrite:
        Flags = kWrite;
        FCanRead = false;
        break;
      case fmOpenReadWrite:
        Flags = kReadWrite;
        break;
      default:
        throw EFOpenError(
            Format("Cannot open file \"%s\". Unknown open mode %d", {FileName, int{Mode}}));
    }
  }
  const int Handle = OpenHandle(FileName, Flags);
  if (Handle < 0) {
    if (Create) detail::RaiseCannotCreate(FileName, errno);
    detail::RaiseCannotOpen(FileName, errno);
  }
  int Error = 0;
  int64_t End = -1;
  // POSIX lets a directory be opened for reading, so the open alone does not catch it; the first
  // read would fail instead.
  if (IsDirectory(Handle)) {
    Error = EISDIR;
  } else if ((End = SysSeek(Handle, 0, SEEK_END)) < 0) {
    Error = errno;
  }
  if (Error != 0) {
    // The destructor does not run when a constructor throws, so the handle is closed by hand.
    // Error was saved before, as closing may change errno.
    SysClose(Handle);
    detail::RaiseCannotOpen(FileName, Error);
  }
  FHandle = Handle;
  FSize = End;
  FBuffer = std::make_unique<uint8_t[]>(BufferSize);
}

TFileStream::~TFileStream() {
  // An exception leaving a destructor would end the program, so it stops here and the handle is
  // still closed and the buffer wiped.
  try {
    FlushBuffer();
  } catch (const std::exception&) {
    // Nothing can be reported from here; FlushBuffer before destruction reports it.
  }
  SysClose(FHandle);
  // The buffer held the file's bytes, plain text among them when a file is enciphered.
  detail::SecureWipe(FBuffer.get(), BufferSize, 0);
}

// What serves twice: as the verb of the message and as the selector of the exception class. Any
// verb other than "read" and "write" raises a plain EStreamError.
void TFileStream::Fail(const char* What, int Error) {
  const std::string Message =
      Format("Cannot %s file \"%s\". %s", {What, FFileName, detail::SystemReason(Error)});
  if (std::strcmp(What, "read") == 0) throw EReadError(Message);
  if (std::strcmp(What, "write") == 0) throw EWriteError(Message);
  throw EStreamError(Message);
}

// Called before each transfer, so the system's own file position carries no state between calls;
// FPosition alone says where the stream is.
void TFileStream::SeekHandle(int64_t Offset) {
  ++FSystemCalls;
  if (SysSeek(FHandle, Offset, SEEK_SET) < 0) Fail("seek in", errno);
}

// The system may deliver less than asked, so the loop goes on until Count is reached or a read
// returns 0 at the end of the file. A result below Count therefore means the file ended there.
int32_t TFileStream::ReadAt(int64_t Offset, uint8_t* Data, int32_t Count) {
  SeekHandle(Offset);
  int32_t Done = 0;
  while (Done < Count) {
    ++FSystemCalls;
    const int64_t n = SysRead(FHandle, Data + Done, Count - Done);
    if (n < 0) Fail("read", errno);
    if (n == 0) break;
    Done += static_cast<int32_t>(n);
  }
  return Done;
}

void TFileStream::WriteAt(int64_t Offset, const uint8_t* Data, int32_t Count) {
  SeekHandle(Offset);
  int32_t Done = 0;
  while (Done < Count) {
    ++FSystemCalls;
    const int64_t n = SysWrite(FHandle, Data + Done, Count - Done);
    // A write that accepts nothing sets no errno and would repeat forever, so it is reported as a
    // full disk.
    if (n <= 0) Fail("write", n < 0 ? errno : ENOSPC);
    Done += static_cast<int32_t>(n);
  }
}

// Keeps one range that covers all the changes: [0, 4) and then [10, 12) give [0, 12). The bytes
// between hold the file's content as well, so writing them again does no harm. An empty range is
// replaced instead of merged, or its zeros would pull the start down to 0.
void TFileStream::MarkDirty(int32_t At, int32_t Count) {
  if (FDirtyEnd <= FDirtyBegin) {
    FDirtyBegin = At;
    FDirtyEnd = At + Count;
  } else {
    FDirtyBegin = std::min(FDirtyBegin, At);
    FDirtyEnd = std::max(FDirtyEnd, At + Count);
  }
}

void TFileStream::FlushBuffer() {
  if (FDirtyEnd <= FDirtyBegin) return;
  WriteAt(FBufStart + FDirtyBegin, FBuffer.get() + FDirtyBegin, FDirtyEnd - FDirtyBegin);
  // Reached only when WriteAt succeeded; after an exception the range stays marked and the next
  // flush tries it again.
  FDirtyBegin = FDirtyEnd = 0;
}

void TFileStream::LoadWindow(int64_t Pos) {
  FlushBuffer();
  FBufStart = Pos;
  // Set to zero before the read, so that if ReadAt throws, the buffer does not claim old bytes for
  // the new offset.
  FBufLen = 0;
  FBufLen = ReadAt(Pos, FBuffer.get(), BufferSize);
}

int32_t TFileStream::Read(void* Buffer, int32_t Count) {
  // The common case, a small read inside the buffer, in one step.
  if (FCanRead && Count > 0 && FPosition >= FBufStart && Count <= FBufStart + FBufLen - FPosition) {
    std::memcpy(Buffer, FBuffer.get() + (FPosition - FBufStart), static_cast<size_t>(Count));
    FPosition += Count;
    return Count;
  }
  if (!FCanRead || Count <= 0 || FPosition >= FSize) return 0;
  // FSize counts bytes that are still only in the buffer, so those can be read back before they
  // reach the file.
  const int32_t Wanted = static_cast<int32_t>(std::min<int64_t>(Count, FSize - FPosition));
  uint8_t* Out = static_cast<uint8_t*>(Buffer);
  int32_t Done = 0;
  while (Done < Wanted) {
    if (InWindow(FPosition)) {
      const int64_t Offset = FPosition - FBufStart;
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(Wanted - Done, FBufLen - Offset));
      std::memcpy(Out + Done, FBuffer.get() + Offset, static_cast<size_t>(n));
      FPosition += n;
      Done += n;
      continue;
    }
    if (Wanted - Done >= BufferSize) {
      // Large reads go straight to the caller's memory, after the buffer is written out.
      FlushBuffer();
      const int32_t n = ReadAt(FPosition, Out + Done, Wanted - Done);
      FPosition += n;
      Done += n;
      break;
    }
    LoadWindow(FPosition);
    // Nothing came although FSize promised more, as when the file was cut from outside; without
    // this the loop would never end.
    if (FBufLen == 0) break;
  }
  return Done;
}

int32_t TFileStream::Write(const void* Buffer, int32_t Count) {
  if (!FCanWrite || Count <= 0) return 0;
  // Compared by subtraction, since FPosition + Count could itself overflow. Nothing is written
  // then.
  if (FPosition > std::numeric_limits<int64_t>::max() - Count) return 0;
  // The common case, overwriting bytes already in the buffer, in one step.
  if (FPosition >= FBufStart && Count <= FBufStart + FBufLen - FPosition) {
    const auto At = static_cast<int32_t>(FPosition - FBufStart);
    std::memcpy(FBuffer.get() + At, Buffer, static_cast<size_t>(Count));
    MarkDirty(At, Count);
    FPosition += Count;
    return Count;
  }
  const uint8_t* In = static_cast<const uint8_t*>(Buffer);
  int32_t Done = 0;
  while (Done < Count) {
    const int64_t Offset = FPosition - FBufStart;
    // Offset equal to FBufLen appends; anything beyond would leave a gap of undefined bytes in the
    // run. Writing 100000 bytes at position 0 into an empty buffer copies 65536, then Offset
    // equals BufferSize, the other branch flushes and moves the start to 65536, and the remaining
    // 34464 are copied.
    if (Offset >= 0 && Offset <= FBufLen && Offset < BufferSize) {
      // Overwrite or extend the buffered bytes; the buffer stays one contiguous run.
      const auto At = static_cast<int32_t>(Offset);
      const int32_t n = std::min(Count - Done, BufferSize - At);
      std::memcpy(FBuffer.get() + At, In + Done, static_cast<size_t>(n));
      MarkDirty(At, n);
      FBufLen = std::max(FBufLen, At + n);
      FPosition += n;
      Done += n;
    } else {
      FlushBuffer();
      if (Count - Done >= BufferSize) {
        WriteAt(FPosition, In + Done, Count - Done);
        FPosition += Count - Done;
        Done = Count;
      }
      // Start an empty buffer at the position (after a large write it holds nothing stale).
      FBufStart = FPosition;
      FBufLen = 0;
    }
  }
  FSize = std::max(FSize, FPosition);
  return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = SeekTarget(FPosition, FSize, Offset, Origin);
  return FPosition;
}

void TFileStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) {
    throw EStreamError(Format("Cannot set the size of file \"%s\" to %d", {FFileName, NewSize}));
  }
  if (!FCanWrite) Fail("resize", EBADF);
  // Must come before the resize: bytes flushed afterwards could lie past the new end and lengthen
  // the file again. With nothing left to write, the buffer can simply be clipped below.
  FlushBuffer();
  ++FSystemCalls;
  if (SysResize(FHandle, NewSize) != 0) Fail("resize", errno);
  FSize = NewSize;
  if (FBufStart >= NewSize) {
    FBufLen = 0;
  } else if (FBufStart + FBufLen > NewSize) {
    // With FBufStart 100, FBufLen 50 and NewSize 120, 20 bytes stay valid. When the file grows,
    // the buffer is left as it is and a read past it loads the new bytes.
    FBufLen = static_cast<int32_t>(NewSize - FBufStart);
  }
  FPosition = std::min(FPosition, NewSize);
}

}  // namespace norvane
