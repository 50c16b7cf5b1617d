/*
 * Keeps the stream's bytes in one vector and a separate position that may lie past its end.
 * Writing there grows the vector first, while reading there gives nothing. Every block the vector
 * gives up goes through the wiping allocator, and the file transfers bypass the C library's
 * buffer, so the contents leave no stray copies behind in freed memory.
 */
#include "norvane/host/memory_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "norvane/host/exception.h"
#include "norvane/host/format.h"
#include "norvane/host/secure_wipe.h"
#include "norvane/host/wipe_on_exit.h"

namespace norvane {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

uint8_t* TMemoryStream::TWipingAllocator::allocate(size_t Count) {
  return std::allocator<uint8_t>().allocate(Count);
}

// The vector passes the size of the block it allocated, so spare capacity past the stream's end is
// wiped too.
void TMemoryStream::TWipingAllocator::deallocate(uint8_t* Data, size_t Count) noexcept {
  detail::SecureWipe(Data, Count, 0);
  std::allocator<uint8_t>().deallocate(Data, Count);
}

TMemoryStream::TMemoryStream() = default;
TMemoryStream::~TMemoryStream() = default;

int32_t TMemoryStream::Read(void* Buffer, int32_t Count) {
  // Negative when a seek has left the position past the end; the test below turns that into a read
  // of 0 bytes.
  const int64_t Available = Size() - FPosition;
  if (Count <= 0 || Available <= 0) return 0;
  const int32_t n = Available < Count ? static_cast<int32_t>(Available) : Count;
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int32_t TMemoryStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  const int64_t End = FPosition + Count;
  // Growing fills any gap with zeros: 3 bytes written at position 10 of a 4-byte stream give size
  // 13, with bytes 4 to 9 zero.
  if (End > Size()) SetSize(End);
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = SeekTarget(FPosition, Size(), Offset, Origin);
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  // The sign is tested first, because a negative size cast to an unsigned type would become a huge
  // one.
  if (NewSize < 0 || static_cast<uint64_t>(NewSize) > FData.max_size() ||
      static_cast<uint64_t>(NewSize) >
          static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max())) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
  FData.resize(static_cast<size_t>(NewSize));
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  // clear() alone keeps the block with its old bytes; this asks the vector to hand it to the
  // wiping deallocate.
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& FileName) const {
  FilePtr f(std::fopen(FileName.c_str(), "wb"));
  if (!f) {
    throw EFCreateError(Format("Cannot create file \"%s\". %s", {FileName, std::strerror(errno)}));
  }
  // Unbuffered: the bytes go straight from the stream's memory to the file, leaving no copy
  // in a buffer of the C library's, which it would free unwiped.
  std::setvbuf(f.get(), nullptr, _IONBF, 0);
  if (!FData.empty() && std::fwrite(FData.data(), 1, FData.size(), f.get()) != FData.size()) {
    throw EWriteError("Stream write error");
  }
  // Closing can still report a failed write, so its result is checked. release() comes first so
  // that FilePtr does not close the file again.
  if (std::fclose(f.release()) != 0) throw EWriteError("Stream write error");
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  FilePtr f(std::fopen(FileName.c_str(), "rb"));
  if (!f) {
    throw EFOpenError(Format("Cannot open file \"%s\". %s", {FileName, std::strerror(errno)}));
  }
  // Unbuffered, for the same reason: the file's bytes are read straight into the chunk.
  std::setvbuf(f.get(), nullptr, _IONBF, 0);
  // The file's bytes may be secret: the chunk is wiped on every path, and Data wipes what
  // it gives up as it grows.
  decltype(FData) Data;
  uint8_t Chunk[65536];
  const detail::TWipeOnExit WipeChunk(Chunk, sizeof Chunk);
  size_t n;
  while ((n = std::fread(Chunk, 1, sizeof Chunk, f.get())) > 0)
    Data.insert(Data.end(), Chunk, Chunk + n);
  if (std::ferror(f.get())) throw EReadError("Stream read error");
  // Swapping at the end means that a failed open or read leaves the old contents and position
  // untouched.
  FData.swap(Data);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& Stream) const {
  const uint8_t* p = FData.data();
  size_t Left = FData.size();
  while (Left > 0) {
    // WriteBuffer takes a 32-bit count, so large contents go in pieces of at most 1 GiB: 2.5 GiB
    // takes three calls.
    const int32_t n = Left > 0x40000000 ? 0x40000000 : static_cast<int32_t>(Left);
    Stream.WriteBuffer(p, n);
    p += n;
    Left -= static_cast<size_t>(n);
  }
}

// Reads straight into this stream's own memory, so unlike LoadFromFile a failed read leaves the
// new size and the parts already read.
void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  const int64_t n = Stream.Size();
  SetSize(n);
  FPosition = 0;
  uint8_t* p = FData.data();
  int64_t Left = n;
  while (Left > 0) {
    const int32_t Part = Left > 0x40000000 ? 0x40000000 : static_cast<int32_t>(Left);
    Stream.ReadBuffer(p, Part);
    p += Part;
    Left -= Part;
  }
}

}  // namespace norvane
