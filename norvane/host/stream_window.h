// TStreamWindow: the one way the library's loops reach a stream's bytes where they lie. Only
// the library's own stream types, of exactly that type, have such a window: a class derived
// from them may override any step, and other streams are read and written through their
// virtual calls. Internal to the library.
#pragma once

#include <cstdint>

#include "norvane/host/stream.h"

namespace norvane::detail {

// Count bytes at Data (Count 0 when there are none).
struct TByteWindow {
  uint8_t* Data;
  int64_t Count;
};

class TStreamWindow {
 public:
  // Looks once at the type of Stream, which must outlive the window.
  explicit TStreamWindow(TStream& Stream);

  // False for a stream that never has a window; At() is then always empty.
  bool Any() const { return FKind != TKind::kNone; }
  // The bytes from the stream's position on that can be read and overwritten in place with
  // the outcome of reading them, stepping back and writing them: no failure, and no change
  // but the bytes and the position. Empty when there are none there now.
  TByteWindow At();
  // After the first Count bytes of At() were rewritten in place: leaves the stream as the
  // reads, steps back and writes of those bytes would have (position past them).
  void Rewritten(int64_t Count);

 private:
  enum class TKind : uint8_t { kNone, kMemory, kFile };
  TStream& FStream;
  TKind FKind;
};

}  // namespace norvane::detail
