// TFailingStream: a memory stream for fault-injection tests that fails on the k-th call of
// one kind of operation (read, write, seek or resize) after it is armed.
//
//   for (long k = 1;; ++k) {
//     norvane::fault::TFailingStream s;
//     s.WriteBuffer(Plain.data(), Size);           // set up while disarmed
//     s.FailOn(norvane::fault::TStreamOp::kWrite, k);
//     ... run the operation on s and check its outcome ...
//     if (!s.Failed()) break;                      // k passed the last write: all covered
//   }
//
// Position() and the base class's Size() are seeks, as they are on a file stream; the
// memory stream's own Size() is not. A read or write fails by raising EReadError or
// EWriteError (kThrow) or by moving fewer bytes than asked, as a full disk or a closed pipe
// does (kShort); a seek or resize always fails by raising EStreamError.
#pragma once

#include <array>
#include <cstdint>

#include "norvane/host/exception.h"
#include "norvane/host/memory_stream.h"

namespace norvane::fault {

enum class TStreamOp { kRead, kWrite, kSeek, kResize };
enum class TStreamFailure { kThrow, kShort };

class TFailingStream : public TMemoryStream {
 public:
  // Arms the stream: the K-th call (1 for the next) of Op from now on fails, once. A K of 0
  // or less disarms it. The call counts restart at 0.
  void FailOn(TStreamOp Op, long K, TStreamFailure How = TStreamFailure::kThrow) {
    FOp = Op;
    FFailAt = K;
    FHow = How;
    FFailed = false;
    FCalls.fill(0);
  }
  void Disarm() { FFailAt = 0; }

  // Whether the armed failure happened; the calls of each kind since the stream was armed
  // (or created).
  bool Failed() const { return FFailed; }
  long Calls(TStreamOp Op) const { return FCalls[static_cast<size_t>(Op)]; }

  int32_t Read(void* Buffer, int32_t Count) override {
    if (Hit(TStreamOp::kRead)) {
      if (FHow == TStreamFailure::kThrow) throw EReadError("Injected read failure");
      return TMemoryStream::Read(Buffer, Count / 2);
    }
    return TMemoryStream::Read(Buffer, Count);
  }

  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Hit(TStreamOp::kWrite)) {
      if (FHow == TStreamFailure::kThrow) throw EWriteError("Injected write failure");
      return TMemoryStream::Write(Buffer, Count / 2);
    }
    return TMemoryStream::Write(Buffer, Count);
  }

  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    if (Hit(TStreamOp::kSeek)) throw EStreamError("Injected seek failure");
    return TMemoryStream::Seek(Offset, Origin);
  }

  void SetSize(int64_t NewSize) override {
    if (Hit(TStreamOp::kResize)) throw EStreamError("Injected resize failure");
    TMemoryStream::SetSize(NewSize);
  }

 private:
  bool Hit(TStreamOp Op) {
    const long n = ++FCalls[static_cast<size_t>(Op)];
    if (FFailAt > 0 && Op == FOp && n == FFailAt) {
      FFailed = true;
      return true;
    }
    return false;
  }

  TStreamOp FOp = TStreamOp::kRead;
  long FFailAt = 0;
  TStreamFailure FHow = TStreamFailure::kThrow;
  bool FFailed = false;
  std::array<long, 4> FCalls{};
};

}  // namespace norvane::fault
