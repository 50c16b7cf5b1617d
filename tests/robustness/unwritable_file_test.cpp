// Files that stop taking data part-way (a full disk), made real with a file-size limit:
// what the stream operations, the file stream and the two file writers report, and what
// they leave. Files that cannot be opened or created at all are covered in
// tests/host/file_stream_test.cpp and tests/host/memory_stream_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "norvane/core/data_block.h"
#include "norvane/core/static_table.h"
#include "norvane/frontend/zavidiz_cipher.h"
#include "norvane/host/exception.h"
#include "norvane/host/file_stream.h"
#include "norvane/host/memory_stream.h"
#include "tests/frontend/test_support.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace norvane {
namespace {

using test::Bytes;

const std::string kFileKey = "robustness key";

#ifndef _WIN32
constexpr rlim_t kLimit = 100 * 1024;

// While alive, no file can be written at or past kLimit bytes: writes there fail with EFBIG,
// as they would on a full disk (SIGXFSZ is ignored so that they fail instead of ending the
// program). Restores both on the way out.
class TFileSizeLimit {
 public:
  TFileSizeLimit() {
    FOldHandler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &FOld);
    rlimit Limited = FOld;
    Limited.rlim_cur = kLimit;
    FActive = setrlimit(RLIMIT_FSIZE, &Limited) == 0;
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    signal(SIGXFSZ, FOldHandler);
  }
  bool Active() const { return FActive; }

 private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
  bool FActive = false;
};

// A file of Size bytes of Fill, written before any limit is set.
void MakeFile(const test::TempFile& f, size_t Size, uint8_t Fill) {
  TFileStream s(f.Name(), fmCreate);
  const Bytes b(Size, Fill);
  s.WriteBuffer(b.data(), static_cast<int32_t>(b.size()));
}

Bytes Load(const test::TempFile& f) {
  TMemoryStream m;
  m.LoadFromFile(f.Name());
  const auto* p = static_cast<const uint8_t*>(m.Memory());
  return Bytes(p, p + m.Size());
}

// CipherStream lets the write error through; the blocks written before it stay enciphered.
// DecipherStream catches it and reports crFailure, in ECB and in a chained mode (which has
// cut the IV off first).
TEST(UnwritableFile, StreamOperationsOnAFileThatFillsUp) {
  for (const TCipherMode Mode : {cmECB, cmCBC}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TZavidizCipher z;
    z.CipherMode = Mode;
    z.InitVect = TDataBlock{{1, 2, 3, 4}};
    test::TempFile f;
    MakeFile(f, 200 * 1024, 0x33);
    {
      TFileSizeLimit Limit;
      ASSERT_TRUE(Limit.Active());
      TFileStream s(f.Name(), fmOpenReadWrite);
      EXPECT_THROW(z.CipherStream(s, kFileKey), EWriteError);
    }
    Bytes b = Load(f);
    ASSERT_EQ(b.size(), 200u * 1024);
    EXPECT_NE(Bytes(b.begin(), b.begin() + 8), Bytes(8, 0x33)) << "nothing was enciphered";
    EXPECT_EQ(Bytes(b.end() - 8, b.end()), Bytes(8, 0x33)) << "the end was written after all";

    MakeFile(f, 200 * 1024, 0x44);
    {
      TFileSizeLimit Limit;
      TFileStream s(f.Name(), fmOpenReadWrite);
      EXPECT_EQ(z.DecipherStream(s, kFileKey), crFailure);
    }
    b = Load(f);
    EXPECT_EQ(b.size(), Mode == cmECB ? 200u * 1024 : 200u * 1024 - 8);
  }
}

TEST(UnwritableFile, FileStreamReportsEveryFailedWrite) {
  test::TempFile f;
  MakeFile(f, 0, 0);
  TFileSizeLimit Limit;
  TFileStream s(f.Name(), fmOpenReadWrite);
  const Bytes Chunk(kLimit + 8, 0x55);
  // Buffered bytes reach the file on FlushBuffer, which reports the failure.
  s.WriteBuffer(Chunk.data(), 16);
  s.SetPosition(kLimit - 8);
  s.WriteBuffer(Chunk.data(), 16);
  EXPECT_THROW(s.FlushBuffer(), EWriteError);
  // A write larger than the buffer goes to the file at once and fails at once.
  s.SetPosition(0);
  EXPECT_THROW(s.Write(Chunk.data(), static_cast<int32_t>(Chunk.size())), EWriteError);
  // Lengthening the file past the limit is refused.
  EXPECT_THROW(s.SetSize(kLimit + 1), EStreamError);
}

TEST(UnwritableFile, WholeFileWritersReportTheFailure) {
  test::TempFile f;
  TFileSizeLimit Limit;
  TMemoryStream m;
  m.SetSize(kLimit + 1);
  EXPECT_THROW(m.SaveToFile(f.Name()), EWriteError);
  // The table file (16 + 131072 bytes) cannot be written whole: false, and what was
  // written may stay behind.
  TStaticTable t;
  EXPECT_FALSE(t.SaveToFile(f.Name()));
}
#else
TEST(UnwritableFile, NeedsAFileSizeLimit) {
  GTEST_SKIP() << "no file-size limit on Windows";
}
#endif

}  // namespace
}  // namespace norvane
