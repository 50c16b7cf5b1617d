// TFileStream: a file seen as a stream, read and written through a buffer of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "norvane/export.h"
#include "norvane/host/stream.h"

namespace norvane {

// Open modes. fmCreate creates the file, or empties an existing one, for reading and
// writing; the others open an existing file.
inline constexpr uint16_t fmCreate = 0xFF00;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;

// Reads and writes go through one buffer of BufferSize bytes, allocated when the stream is
// opened: reading 8 bytes, stepping back and writing them again costs no system call, and
// a file of any size is processed with that fixed amount of memory. Seeks only move the
// position. Buffered writes reach the file when the buffer moves elsewhere, on SetSize, on
// FlushBuffer and on destruction. The stream assumes that nothing else changes the file
// while it is open.
class NORVANE_API TFileStream : public TStream {
 public:
  static constexpr int32_t BufferSize = 64 * 1024;

  // Raises EFCreateError "Cannot create file "<name>". <reason>" when fmCreate fails, and
  // EFOpenError "Cannot open file "<name>". <reason>" when an existing file cannot be
  // opened (missing, a directory, no right, an unknown mode).
  TFileStream(const std::string& FileName, uint16_t Mode);
  // Writes what is still buffered, closes the file and wipes the buffer. A failure of the
  // write cannot be reported: call FlushBuffer first where it matters.
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  // Returns 0 on a stream opened with fmOpenWrite; raises EReadError when the system
  // reports a failure.
  int32_t Read(void* Buffer, int32_t Count) override;
  // Returns 0 on a stream opened with fmOpenRead; raises EWriteError when writing buffered
  // bytes out fails.
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // Writes buffered bytes out and cuts or lengthens the file (with zero bytes). Raises
  // EStreamError when the size cannot be set.
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return FSize; }

  // Writes buffered bytes to the file now; raises EWriteError when that fails.
  void FlushBuffer();
  const std::string& FileName() const { return FFileName; }

 private:
  // The library's own access to the buffer (norvane/host/file_stream_access.h, internal).
  friend struct TFileStreamAccess;

  bool InWindow(int64_t Pos) const { return Pos >= FBufStart && Pos < FBufStart + FBufLen; }
  void LoadWindow(int64_t Pos);
  int32_t ReadAt(int64_t Offset, uint8_t* Data, int32_t Count);
  void WriteAt(int64_t Offset, const uint8_t* Data, int32_t Count);
  void SeekHandle(int64_t Offset);
  // Adds FBuffer[At, At + Count) to the bytes that still have to be written.
  void MarkDirty(int32_t At, int32_t Count);
  [[noreturn]] void Fail(const char* What, int Error);

  std::string FFileName;
  int FHandle = -1;
  bool FCanRead = false;
  bool FCanWrite = false;
  std::unique_ptr<uint8_t[]> FBuffer;
  int64_t FBufStart = 0;    // file offset of FBuffer[0]
  int32_t FBufLen = 0;      // bytes of FBuffer that hold the file's bytes from FBufStart
  int32_t FDirtyBegin = 0;  // FBuffer[FDirtyBegin, FDirtyEnd) still has to be written
  int32_t FDirtyEnd = 0;
  int64_t FPosition = 0;
  int64_t FSize = 0;  // the file's size, counting bytes not yet written out
  int64_t FSystemCalls = 0;
};

}  // namespace norvane
