// TFileStream against TMemoryStream: the input is a list of operations (read, write, seek
// from each origin, set size, the cipher's read-step-back-write step, flush, reopen), with
// offsets and counts large enough to cross the file stream's 64 KiB buffer. Both streams
// must return the same counts, positions, sizes, bytes and exceptions at every step, and the
// file must hold the memory stream's bytes once the file stream is closed. The front end's
// stream operations and the tool's file paths run over this buffered stream.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "norvane/host/exception.h"
#include "norvane/host/file_stream.h"
#include "norvane/host/memory_stream.h"

using namespace norvane;
using norvane::fuzz::TInput;

namespace {

std::string gPath;

// Offsets and counts: small ones near the buffer's edges and larger ones across them.
int64_t Amount(TInput& In) {
  const uint8_t Kind = In.Byte();
  const int64_t Low = In.Byte() | In.Byte() << 8;
  switch (Kind % 4) {
    case 0:
      return Low % 64;
    case 1:
      return TFileStream::BufferSize - 32 + Low % 64;
    case 2:
      return Low * 3;  // up to about 192 KiB
    default:
      return 2 * TFileStream::BufferSize - 32 + Low % 64;
  }
}

// The outcome of one call: its value, or the exception it raised.
struct TStep {
  int64_t Value = 0;
  bool Raised = false;
  std::string Message;
  bool operator==(const TStep&) const = default;
};

template <class F>
TStep Run(F&& Call) {
  TStep s;
  try {
    s.Value = Call();
  } catch (const Exception& e) {
    s.Raised = true;
    s.Message = e.Message();
  }
  return s;
}

std::string FileBytes() {
  std::ifstream f(gPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* Base = std::getenv("TMPDIR");
  gPath = std::string(Base != nullptr ? Base : "/tmp") + "/norvane-fuzz-stream-" +
          std::to_string(getpid());
  std::atexit([] { std::remove(gPath.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // The streams stay below 1 MiB, so the allocation cap does not apply here.
  constexpr int64_t kMaxSize = 512 * 1024;
  TInput In(Data, Size);
  TMemoryStream Model;
  auto File = std::make_unique<TFileStream>(gPath, fmCreate);
  std::vector<uint8_t> A, B;
  for (int Op = 0; In.Remaining() > 0 && Op < 64; ++Op) {
    const uint8_t Code = In.Byte();
    switch (Code % 9) {
      case 0: {  // read
        const auto n = static_cast<int32_t>(Amount(In));
        A.assign(static_cast<size_t>(n), 0xAA);
        B.assign(static_cast<size_t>(n), 0xBB);
        const TStep a = Run([&] { return Model.Read(A.data(), n); });
        const TStep b = Run([&] { return File->Read(B.data(), n); });
        FUZZ_CHECK(a == b);
        FUZZ_CHECK(std::equal(A.begin(), A.begin() + a.Value, B.begin()));
        break;
      }
      case 1: {  // write a pattern
        const auto n = static_cast<int32_t>(Amount(In));
        if (Model.Position() + n > kMaxSize) break;
        A.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) A[static_cast<size_t>(i)] = static_cast<uint8_t>(Op + i);
        FUZZ_CHECK(Run([&] { return Model.Write(A.data(), n); }) ==
                   Run([&] { return File->Write(A.data(), n); }));
        break;
      }
      case 2:
      case 3:
      case 4: {  // seek from the start, the position or the end, either way
        const auto Origin = static_cast<TSeekOrigin>(Code % 9 - 2);
        const int64_t Offset = (Code & 0x80) ? -Amount(In) : Amount(In);
        if (Origin == soBeginning && Offset > kMaxSize) break;
        FUZZ_CHECK(Run([&] { return Model.Seek(Offset, Origin); }) ==
                   Run([&] { return File->Seek(Offset, Origin); }));
        break;
      }
      case 5: {  // set the size
        const int64_t n = (Code & 0x80) ? -1 - Amount(In) : Amount(In);
        if (n > kMaxSize) break;
        const TStep a = Run([&] {
          Model.SetSize(n);
          return int64_t{0};
        });
        const TStep b = Run([&] {
          File->SetSize(n);
          return int64_t{0};
        });
        FUZZ_CHECK(a.Raised == b.Raised);
        break;
      }
      case 6: {  // the cipher's step: read 8, step back, write 8
        uint8_t x[8], y[8];
        const TStep a = Run([&] { return Model.Read(x, 8); });
        const TStep b = Run([&] { return File->Read(y, 8); });
        FUZZ_CHECK(a == b);
        if (a.Value != 8) break;
        FUZZ_CHECK(std::equal(x, x + 8, y));
        for (uint8_t& c : x) c = static_cast<uint8_t>(c ^ Code);
        Model.Seek(-8, soCurrent);
        File->Seek(-8, soCurrent);
        FUZZ_CHECK(Model.Write(x, 8) == File->Write(x, 8));
        break;
      }
      case 7:
        File->FlushBuffer();
        break;
      default: {  // close and open again
        File.reset();
        File = std::make_unique<TFileStream>(gPath, fmOpenReadWrite);
        Model.SetPosition(0);
        break;
      }
    }
    FUZZ_CHECK(Model.Position() == File->Position());
    FUZZ_CHECK(Model.Size() == File->Size());
  }
  File.reset();
  const std::string OnDisk = FileBytes();
  FUZZ_CHECK(OnDisk.size() == static_cast<size_t>(Model.Size()));
  FUZZ_CHECK(OnDisk.compare(0, OnDisk.size(), static_cast<const char*>(Model.Memory()),
                            OnDisk.size()) == 0);
  return 0;
}
