/*
 * Lets the cipher work on a C caller's stream in small steps while the callbacks carry large
 * blocks. Read and Write share one 64 KiB window; when the position leaves it, WriteOut hands the
 * changed range to the caller and the window starts anew. FPos is this stream's position and
 * CallerPos the caller's, and MoveCaller brings the caller along just before a transfer. A
 * successful use must end with Finish, since the destructor writes nothing.
 */
#include "norvane/capi/callback_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "norvane/host/exception.h"
#include "norvane/host/secure_wipe.h"

namespace norvane::capi {

size_t ReadFromCallbacks(const nv_stream_callbacks& C, uint8_t* Data, size_t Count) {
  size_t Got = 0;
  while (Got < Count) {
    const int32_t Want = static_cast<int32_t>(std::min<size_t>(Count - Got, INT32_MAX));
    const int32_t n = C.read(C.context, Data + Got, Want);
    // A count above Want would claim bytes that were not asked for and push Got past Count.
    if (n < 0 || n > Want) throw EReadError("Stream read error");
    if (n == 0) break;
    Got += static_cast<size_t>(n);
  }
  return Got;
}

void WriteToCallbacks(const nv_stream_callbacks& C, const uint8_t* Data, size_t Count) {
  while (Count > 0) {
    const int32_t Offer = static_cast<int32_t>(std::min<size_t>(Count, INT32_MAX));
    const int32_t n = C.write(C.context, Data, Offer);
    // Unlike a read, a write that takes 0 bytes is an error: the loop would otherwise repeat it
    // without end.
    if (n <= 0 || n > Offer) throw EWriteError("Stream write error");
    Data += n;
    Count -= static_cast<size_t>(n);
  }
}

TCallbackStream::TCallbackStream(const nv_stream_callbacks& Callbacks)
    : C(Callbacks), Window(new uint8_t[WindowSize]) {
  CallerPos = C.seek(C.context, 0, NV_SEEK_CURRENT);
  if (CallerPos < 0) throw EStreamError("Stream seek error");
  FSize = C.size(C.context);
  if (FSize < 0) throw EStreamError("Stream size error");
  FPos = CallerPos;
  WinStart = FPos;
}

TCallbackStream::~TCallbackStream() {
  detail::SecureWipe(Window.get(), WindowSize, 0);
}

void TCallbackStream::MoveCaller(int64_t To) {
  // An unknown position is held as -1, which equals no valid target, so the seek is then made.
  if (CallerPos == To) return;
  const int64_t At = C.seek(C.context, To, NV_SEEK_BEGIN);
  if (At != To) throw EStreamError("Stream seek error");
  CallerPos = To;
}

void TCallbackStream::WriteOut() {
  if (DirtyHi <= DirtyLo) return;
  MoveCaller(WinStart + DirtyLo);
  // The caller's position moves with what it takes; unknown should a write fail.
  CallerPos = -1;
  WriteToCallbacks(C, Window.get() + DirtyLo, static_cast<size_t>(DirtyHi - DirtyLo));
  CallerPos = WinStart + DirtyHi;
  // Reached only after a complete write, so a failed one leaves the range marked as changed.
  DirtyLo = DirtyHi = 0;
}

void TCallbackStream::Load(int64_t At) {
  WriteOut();
  WinStart = At;
  WinLen = 0;
  // With FSize 70000, At 65536 asks for 4464 bytes; at or past the end nothing is asked for and
  // the window stays empty.
  const int64_t Want = std::min<int64_t>(WindowSize, std::max<int64_t>(FSize - At, 0));
  if (Want == 0) return;
  MoveCaller(At);
  CallerPos = -1;
  WinLen = static_cast<int32_t>(ReadFromCallbacks(C, Window.get(), static_cast<size_t>(Want)));
  CallerPos = At + WinLen;
}

int32_t TCallbackStream::Read(void* Buffer, int32_t Count) {
  auto* Out = static_cast<uint8_t*>(Buffer);
  int32_t Done = 0;
  while (Done < Count && FPos < FSize) {
    if (!InWindow(FPos)) {
      Load(FPos);
      if (!InWindow(FPos)) break;  // the caller's stream ended early
    }
    const int32_t Offset = static_cast<int32_t>(FPos - WinStart);
    const int32_t Step = std::min(Count - Done, WinLen - Offset);
    std::memcpy(Out + Done, Window.get() + Offset, static_cast<size_t>(Step));
    Done += Step;
    FPos += Step;
  }
  return Done;
}

int32_t TCallbackStream::Write(const void* Buffer, int32_t Count) {
  const auto* In = static_cast<const uint8_t*>(Buffer);
  int32_t Done = 0;
  while (Done < Count) {
    // The window takes bytes that continue its valid part without a gap.
    if (FPos < WinStart || FPos > WinStart + WinLen || FPos >= WinStart + WindowSize) {
      // With WinStart 0 and WinLen 100, a write at 100 extends the window; one at 101 would leave
      // an unset byte inside it, so it starts a new window.
      WriteOut();
      WinStart = FPos;
      WinLen = 0;
    }
    const int32_t Offset = static_cast<int32_t>(FPos - WinStart);
    const int32_t Step = std::min(Count - Done, WindowSize - Offset);
    std::memcpy(Window.get() + Offset, In + Done, static_cast<size_t>(Step));
    if (DirtyHi <= DirtyLo) {
      DirtyLo = Offset;
      DirtyHi = Offset + Step;
    } else {
      // The joined range may cover unchanged bytes between two writes; they are valid window
      // content and go back as they were.
      DirtyLo = std::min(DirtyLo, Offset);
      DirtyHi = std::max(DirtyHi, Offset + Step);
    }
    WinLen = std::max(WinLen, Offset + Step);
    Done += Step;
    FPos += Step;
    FSize = std::max(FSize, FPos);
  }
  return Done;
}

int64_t TCallbackStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPos = SeekTarget(FPos, FSize, Offset, Origin);
  return FPos;
}

void TCallbackStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Stream size error");
  // Changed bytes go out before the resize: after a shrink they could lie past the new end and
  // lengthen the stream again.
  WriteOut();
  if (C.set_size == nullptr || C.set_size(C.context, NewSize) != 0)
    throw EStreamError("Stream size error");
  FSize = NewSize;
  FPos = std::min(FPos, FSize);
  CallerPos = -1;  // a resize may move the caller's position: seek before the next call
  if (WinStart >= FSize) {
    WinLen = 0;
  } else {
    WinLen = static_cast<int32_t>(std::min<int64_t>(WinLen, FSize - WinStart));
  }
}

void TCallbackStream::Finish() {
  WriteOut();
  MoveCaller(FPos);
}

}  // namespace norvane::capi
