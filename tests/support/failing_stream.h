// A memory stream that fails one chosen operation: the k-th read, write, seek or resize
// (counted from 0, each kind on its own). A failing read or write either returns a short
// count (0) or raises the stream's error; a failing seek or resize raises EStreamError.
// Position() is a seek (TStream reads the position through Seek), Size() is not counted.
#pragma once

#include <cstdint>

#include "norvane/host/exception.h"
#include "norvane/host/memory_stream.h"

namespace norvane::test {

enum TStreamOp : uint8_t { soRead = 0, soWrite = 1, soSeek = 2, soResize = 3 };
inline constexpr TStreamOp kStreamOps[] = {soRead, soWrite, soSeek, soResize};

class TFailingStream : public TMemoryStream {
 public:
  // Arms the stream: the call with index At among the calls of kind Op fails. Counting
  // starts now.
  void FailOn(TStreamOp Op, int64_t At, bool Raise) {
    FOp = Op;
    FAt = At;
    FRaise = Raise;
    FFailed = false;
    FFailedCall = -1;
    for (int64_t& c : FCounts) c = 0;
    FCalls = 0;
  }
  // Whether the armed failure happened, and its index among all counted calls.
  bool Failed() const { return FFailed; }
  int64_t FailedCall() const { return FFailedCall; }
  int64_t Calls(TStreamOp Op) const { return FCounts[Op]; }

  int32_t Read(void* Buffer, int32_t Count) override {
    if (Hit(soRead)) {
      if (FRaise) throw EReadError("Stream read error");
      return 0;
    }
    return TMemoryStream::Read(Buffer, Count);
  }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Hit(soWrite)) {
      if (FRaise) throw EWriteError("Stream write error");
      return 0;
    }
    return TMemoryStream::Write(Buffer, Count);
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    if (Hit(soSeek)) throw EStreamError("Stream seek error");
    return TMemoryStream::Seek(Offset, Origin);
  }
  void SetSize(int64_t NewSize) override {
    if (Hit(soResize)) throw EStreamError("Stream size error");
    TMemoryStream::SetSize(NewSize);
  }

 private:
  bool Hit(TStreamOp Op) {
    const int64_t Call = FCalls++;
    const int64_t Index = FCounts[Op]++;
    if (FFailed || Op != FOp || Index != FAt) return false;
    FFailed = true;
    FFailedCall = Call;
    return true;
  }

  TStreamOp FOp = soRead;
  int64_t FAt = -1;
  bool FRaise = false;
  bool FFailed = false;
  int64_t FFailedCall = -1;
  int64_t FCounts[4] = {};
  int64_t FCalls = 0;
};

}  // namespace norvane::test
