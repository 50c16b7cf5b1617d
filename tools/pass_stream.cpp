/*
 * Serves reads through a movable 256 KiB window on the source and gathers writes in a second
 * buffer, handed to the sink once it reaches that size. Both share one position, and FWriteEnd
 * divides the stream: reading is allowed at or after it, writing exactly at it. The first
 * exception from a callback is kept in FFailure. After the last Write the caller runs Flush and
 * then looks at Failure, since Flush itself does not throw.
 */
#include "pass_stream.h"

#include <algorithm>
#include <cstring>

#include "norvane/host/exception.h"
#include "secret.h"

namespace norvane::tool {
namespace {

constexpr size_t kWindow = 256 * 1024;

}  // namespace

TPassStream::TPassStream(int64_t Size, int64_t WriteStart, Reader Source, Writer Sink)
    : FSource(std::move(Source)),
      FSink(std::move(Sink)),
      FSourceSize(Size),
      FSize(Size),
      FWriteEnd(WriteStart),
      FWindow(kWindow) {
  FPending.reserve(kWindow);
}

// Pending bytes are wiped here, not sent to the sink, so without an earlier Flush they are lost.
TPassStream::~TPassStream() {
  WipeBytes(FWindow.data(), FWindow.size());
  WipeBytes(FPending.data(), FPending.capacity());
}

void TPassStream::LoadWindow(int64_t Offset) {
  FWindowStart = Offset;
  // The window stops at the readable end: with 1000 readable bytes, loading at 900 takes 100.
  FWindowLength =
      static_cast<size_t>(std::clamp<int64_t>(std::min(FSize, FSourceSize) - Offset, 0, kWindow));
  try {
    FSource(Offset, FWindow.data(), FWindowLength);
  } catch (...) {
    // The buffer may be half filled, so an empty window makes the next Read load again.
    FWindowLength = 0;
    if (!FFailure) FFailure = std::current_exception();
    throw EReadError("Stream read error");
  }
}

int32_t TPassStream::Read(void* Buffer, int32_t Count) {
  int64_t readable = std::min(FSize, FSourceSize) - FPosition;
  if (Count <= 0 || readable <= 0) return 0;
  if (FPosition < FWriteEnd) throw EReadError("Stream read error: bytes already rewritten");
  size_t left = static_cast<size_t>(std::min<int64_t>(Count, readable));
  size_t total = left;
  uint8_t* dest = static_cast<uint8_t*>(Buffer);
  while (left > 0) {
    if (FPosition < FWindowStart ||
        FPosition >= FWindowStart + static_cast<int64_t>(FWindowLength)) {
      LoadWindow(FPosition);
    }
    size_t offset = static_cast<size_t>(FPosition - FWindowStart);
    size_t n = std::min(left, FWindowLength - offset);
    std::memcpy(dest, FWindow.data() + offset, n);
    dest += n;
    left -= n;
    FPosition += static_cast<int64_t>(n);
  }
  return static_cast<int32_t>(total);
}

int32_t TPassStream::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  if (FPosition != FWriteEnd) throw EWriteError("Stream write error: write out of order");
  const uint8_t* data = static_cast<const uint8_t*>(Buffer);
  FPending.insert(FPending.end(), data, data + Count);
  FPosition += Count;
  FWriteEnd = FPosition;
  FSize = std::max(FSize, FPosition);
  if (FPending.size() >= kWindow) Flush();
  // Also reports a failure from an earlier call, so no Write succeeds after one.
  if (FFailure) throw EWriteError("Stream write error");
  return Count;
}

int64_t TPassStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : FSize;
  int64_t target = base + Offset;
  if (target < 0) throw EStreamError("Invalid stream position");
  FPosition = target;
  return FPosition;
}

void TPassStream::SetSize(int64_t NewSize) {
  if (NewSize > FSize || NewSize < FWriteEnd) {
    throw EStreamError("Stream size error: this stream can only be cut after its last write");
  }
  FSize = NewSize;
  FPosition = std::min(FPosition, FSize);
}

void TPassStream::Flush() {
  if (!FPending.empty() && !FFailure) {
    // The pending bytes end at FWriteEnd: with FWriteEnd 300000 and 262144 pending, they start at
    // 37856.
    int64_t start = FWriteEnd - static_cast<int64_t>(FPending.size());
    try {
      FSink(start, FPending.data(), FPending.size());
    } catch (...) {
      FFailure = std::current_exception();
    }
  }
  // After a failure the bytes are dropped as well, which keeps the buffer from growing.
  WipeBytes(FPending.data(), FPending.size());
  FPending.clear();
}

}  // namespace norvane::tool
