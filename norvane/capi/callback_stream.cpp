#include "norvane/capi/callback_stream.h"

#include <algorithm>
#include <cstring>

#include "norvane/host/exception.h"
#include "norvane/host/secure_wipe.h"

namespace norvane::capi {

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
  if (CallerPos == To) return;
  const int64_t At = C.seek(C.context, To, NV_SEEK_BEGIN);
  if (At != To) throw EStreamError("Stream seek error");
  CallerPos = To;
}

void TCallbackStream::WriteOut() {
  if (DirtyHi <= DirtyLo) return;
  MoveCaller(WinStart + DirtyLo);
  while (DirtyLo < DirtyHi) {
    const int32_t Written = C.write(C.context, Window.get() + DirtyLo, DirtyHi - DirtyLo);
    if (Written <= 0 || Written > DirtyHi - DirtyLo) throw EWriteError("Stream write error");
    DirtyLo += Written;
    CallerPos += Written;
  }
  DirtyLo = DirtyHi = 0;
}

void TCallbackStream::Load(int64_t At) {
  WriteOut();
  WinStart = At;
  WinLen = 0;
  const int64_t Want = std::min<int64_t>(WindowSize, std::max<int64_t>(FSize - At, 0));
  if (Want == 0) return;
  MoveCaller(At);
  while (WinLen < Want) {
    const int32_t Got =
        C.read(C.context, Window.get() + WinLen, static_cast<int32_t>(Want - WinLen));
    if (Got < 0 || Got > Want - WinLen) throw EReadError("Stream read error");
    if (Got == 0) break;
    WinLen += Got;
    CallerPos += Got;
  }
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
