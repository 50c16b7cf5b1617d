// TPassStream: a stream whose bytes are read from one place and rewritten to another, so
// that the front end's in-place stream operations run over inputs of any size in fixed
// memory, and the input itself is never written. It supports the access pattern of those
// operations: reads anywhere at or after the point reached by writing, writes strictly in
// order from a given offset (also past the end, which lengthens the stream), and cutting
// the stream shorter. Anything else raises the stream's errors.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "norvane/host/stream.h"

namespace norvane::tool {

class TPassStream final : public TStream {
 public:
  // Fills Count bytes of the stream's original content from Offset.
  using Reader = std::function<void(int64_t Offset, uint8_t* Dest, size_t Count)>;
  // Receives the bytes written, in order; Offset is where they stand in the stream.
  using Writer = std::function<void(int64_t Offset, const uint8_t* Data, size_t Count)>;

  TPassStream(int64_t Size, int64_t WriteStart, Reader Source, Writer Sink);
  // Wipes the buffers, which hold plain text on one side of the cipher.
  ~TPassStream() override;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return FSize; }

  // Hands the buffered writes to the sink.
  void Flush();
  // The first failure of the reader or the writer (which the stream reported as a read or
  // write error), to be raised again once the cipher operation has returned.
  std::exception_ptr Failure() const { return FFailure; }

 private:
  void LoadWindow(int64_t Offset);

  Reader FSource;
  Writer FSink;
  int64_t FSourceSize;  // the original content ends here; later bytes were only written
  int64_t FSize;
  int64_t FPosition = 0;
  int64_t FWriteEnd;  // the next write must start here
  std::vector<uint8_t> FWindow;
  int64_t FWindowStart = 0;
  size_t FWindowLength = 0;
  std::vector<uint8_t> FPending;  // written bytes not yet handed to the sink
  std::exception_ptr FFailure;
};

}  // namespace norvane::tool
