// TCallbackStream: a TStream over the read/write/seek/size callbacks of a C caller, read and
// rewritten through a window of its own so that the cipher's 8-byte steps cost no callback.
#pragma once

#include <cstdint>
#include <memory>

#include "norvane/capi/norvane_c.h"
#include "norvane/host/stream.h"

namespace norvane::capi {

// The caller's read callback until Count bytes have come or the stream ends (a call that
// gives 0); returns the count. A negative or impossible result raises EReadError.
size_t ReadFromCallbacks(const nv_stream_callbacks& C, uint8_t* Data, size_t Count);
// The caller's write callback until all Count bytes have been taken. A result that is not
// positive, or more than was offered, raises EWriteError.
void WriteToCallbacks(const nv_stream_callbacks& C, const uint8_t* Data, size_t Count);

class TCallbackStream final : public TStream {
 public:
  static constexpr int32_t WindowSize = 64 * 1024;

  // Takes the caller's position and size. The callbacks must outlive the stream. Raises
  // EStreamError when the caller cannot tell its position or size.
  explicit TCallbackStream(const nv_stream_callbacks& Callbacks);
  // Wipes the window; bytes not yet written are dropped (Finish writes them).
  ~TCallbackStream() override;
  TCallbackStream(const TCallbackStream&) = delete;
  TCallbackStream& operator=(const TCallbackStream&) = delete;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return FSize; }

  // Writes what the window still holds and leaves the caller's stream at this position.
  void Finish();

 private:
  void WriteOut();              // the window's changed bytes to the caller
  void Load(int64_t At);        // WriteOut, then the window filled from At
  void MoveCaller(int64_t To);  // the caller's position to To, when it is elsewhere
  bool InWindow(int64_t At) const { return At >= WinStart && At < WinStart + WinLen; }

  const nv_stream_callbacks& C;
  std::unique_ptr<uint8_t[]> Window;
  int64_t WinStart = 0;  // stream position of Window[0]
  int32_t WinLen = 0;    // valid bytes in the window
  int32_t DirtyLo = 0;   // changed bytes are Window[DirtyLo, DirtyHi)
  int32_t DirtyHi = 0;
  int64_t FPos = 0;
  int64_t FSize = 0;
  int64_t CallerPos = 0;  // the caller's position as its last callback left it
};

}  // namespace norvane::capi
