/*
 * Exercises a buffered file stream against independent witnesses: the raw file read through the
 * C++ library, a memory stream given the same operations, and a count of system calls. Each test
 * works on temporary files of its own. Written bytes may still sit in the stream's buffer, so a
 * file is compared only after the stream has gone out of scope or FlushBuffer has run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "norvane/host/exception.h"
#include "norvane/host/file_stream.h"
#include "norvane/host/file_stream_access.h"
#include "norvane/host/memory_stream.h"
#include "tests/frontend/test_support.h"

namespace norvane {
namespace {

using test::Bytes;

// The file's bytes as the C++ library reads them, independent of TFileStream.
Bytes FileBytes(const std::string& Name) {
  std::ifstream f(Name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::string& Name, const Bytes& b) {
  // Truncation makes the file hold exactly these bytes, whatever its length was before.
  std::ofstream f(Name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST(FileStream, OpenAndCreateFailures) {
  const auto Dir = std::filesystem::temp_directory_path();
  // The parent directory is absent, so even fmCreate, which can make a missing file, has to fail.
  const std::string Missing = (Dir / "norvane-no-such-dir" / "file").string();
  try {
    TFileStream s(Missing, fmOpenReadWrite);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + Missing + "\". No such file or directory");
  }
  try {
    TFileStream s(Missing, fmCreate);
    ADD_FAILURE();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file \"" + Missing + "\". No such file or directory");
  }
  // POSIX lets a directory be opened for reading, so success of that call alone must not count as
  // an open file.
  EXPECT_THROW(TFileStream(Dir.string(), fmOpenRead), EFOpenError);
  test::TempFile f;
  WriteFile(f.Name(), {1, 2, 3});
  // The file exists and is readable, so the mode value 3 is the only cause of this refusal.
  EXPECT_THROW(TFileStream(f.Name(), 3), EFOpenError);
}

TEST(FileStream, CreateEmptiesAndOpenKeeps) {
  test::TempFile f;
  WriteFile(f.Name(), Bytes(100, 7));
  {
    TFileStream s(f.Name(), fmOpenReadWrite);
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(s.Position(), 0);
    s.SetPosition(98);
    // Two bytes overwrite offsets 98 and 99 and the third lands on 100, so the size grows by one
    // to 101.
    s.WriteBuffer("\x01\x02\x03", 3);
    EXPECT_EQ(s.Size(), 101);
  }
  Bytes Want(101, 7);
  Want[98] = 1;
  Want[99] = 2;
  Want[100] = 3;
  EXPECT_EQ(FileBytes(f.Name()), Want);
  {
    TFileStream s(f.Name(), fmCreate);
    EXPECT_EQ(s.Size(), 0);
  }
  EXPECT_EQ(FileBytes(f.Name()).size(), 0u);
}

TEST(FileStream, AccessModes) {
  test::TempFile f;
  WriteFile(f.Name(), Bytes(16, 5));
  {
    TFileStream s(f.Name(), fmOpenRead);
    uint8_t b[16];
    EXPECT_EQ(s.Read(b, 16), 16);
    s.SetPosition(0);
    // Write reports the refusal as a count of 0; WriteBuffer turns the same shortfall into an
    // exception.
    EXPECT_EQ(s.Write(b, 4), 0);
    EXPECT_THROW(s.WriteBuffer(b, 4), EWriteError);
    EXPECT_THROW(s.SetSize(4), EStreamError);
  }
  {
    TFileStream s(f.Name(), fmOpenWrite);
    uint8_t b[4] = {9, 9, 9, 9};
    EXPECT_EQ(s.Read(b, 4), 0);
    EXPECT_THROW(s.ReadBuffer(b, 4), EReadError);
    s.WriteBuffer(b, 4);
    s.SetPosition(0);
    EXPECT_EQ(s.Read(b, 4), 0);  // not even what is still in the buffer
  }
  // Only the write-only stream's four nines may show: the refused write and SetSize of the
  // read-only stream left all 16 bytes alone.
  Bytes Want(16, 5);
  std::fill(Want.begin(), Want.begin() + 4, 9);
  EXPECT_EQ(FileBytes(f.Name()), Want);
}

TEST(FileStream, SeekAndEnd) {
  test::TempFile f;
  TFileStream s(f.Name(), fmCreate);
  s.WriteBuffer("abcdefgh", 8);
  EXPECT_EQ(s.Seek(-3, soEnd), 5);
  EXPECT_EQ(s.Seek(1, soCurrent), 6);
  // 6 - 7 would be -1, so the seek raises and the position stays at 6.
  EXPECT_THROW(s.Seek(-7, soCurrent), EStreamError);
  EXPECT_EQ(s.Position(), 6);
  char b[8];
  EXPECT_EQ(s.Read(b, 8), 2);
  EXPECT_EQ(s.Read(b, 8), 0);
  EXPECT_THROW(s.ReadBuffer(b, 1), EReadError);
  // Writing past the end leaves zero bytes in between.
  s.SetPosition(12);
  s.WriteBuffer("Z", 1);
  EXPECT_EQ(s.Size(), 13);
  s.SetPosition(7);
  // Offsets 7 to 12 are left, six bytes: h, the four zeros at 8 to 11, and Z.
  EXPECT_EQ(s.Read(b, 8), 6);
  EXPECT_EQ(std::string(b, 6), std::string("h\0\0\0\0Z", 6));
  // Cutting moves a later position to the new end.
  s.SetSize(4);
  EXPECT_EQ(s.Position(), 4);
  // Growing again must give zeros at offsets 4 and 5, not the e and f that were cut off.
  s.SetSize(6);
  s.SetPosition(0);
  EXPECT_EQ(s.Read(b, 8), 6);
  EXPECT_EQ(std::string(b, 6), std::string("abcd\0\0", 6));
}

// Random reads, writes, seeks and resizes, small and larger than the buffer, give the same
// results as a memory stream, and the file ends up with the same bytes.
TEST(FileStream, BehavesLikeAMemoryStream) {
  // The fixed seed repeats the same operations on every run, so a failure can be reproduced.
  std::mt19937 Rng(42);
  for (int Round = 0; Round < 6; ++Round) {
    test::TempFile f;
    TMemoryStream m;
    {
      TFileStream s(f.Name(), fmCreate);
      for (int Op = 0; Op < 400; ++Op) {
        // About one operation in ten moves up to 199999 bytes, the others at most 39.
        const bool Big = Rng() % 10 == 0;
        const int32_t n = static_cast<int32_t>(Big ? Rng() % 200000 : Rng() % 40);
        switch (Rng() % 5) {
          case 0:
          case 1: {
            const Bytes b = test::RandomBytes(Rng, static_cast<size_t>(n));
            ASSERT_EQ(s.Write(b.data(), n), m.Write(b.data(), n));
            break;
          }
          case 2: {
            // The extra byte starts as zero in both vectors and is compared too, which can expose
            // a read that runs past n.
            Bytes x(static_cast<size_t>(n) + 1), y(static_cast<size_t>(n) + 1);
            const int32_t r = s.Read(x.data(), n);
            ASSERT_EQ(r, m.Read(y.data(), n));
            ASSERT_EQ(x, y);
            break;
          }
          case 3: {
            // Far jumps, and short steps either way that stay inside the buffer.
            const int64_t Near = m.Position() + static_cast<int64_t>(Rng() % 200) - 100;
            // The 50 keeps the divisor above zero for an empty stream and lets a jump land up to
            // 49 bytes past the end. Near can be negative, which would raise, hence the clamp to
            // 0.
            const int64_t To = Rng() % 2 ? static_cast<int64_t>(Rng() % (m.Size() + 50))
                                         : std::max<int64_t>(0, Near);
            ASSERT_EQ(s.Seek(To, soBeginning), m.Seek(To, soBeginning));
            break;
          }
          default:
            if (Rng() % 4 == 0) {
              // Drawn once so that both streams get the same size, from 0 up to 299 bytes beyond
              // the current end.
              const int64_t To =
                  static_cast<int64_t>(Rng() % static_cast<uint32_t>(m.Size() + 300));
              s.SetSize(To);
              m.SetSize(To);
            } else {
              // The cipher's pattern: read 8, step back, write 8.
              uint8_t b[8], c[8];
              const int32_t r = s.Read(b, 8);
              ASSERT_EQ(r, m.Read(c, 8));
              // Near the end fewer than 8 bytes come back; then nothing is written and both
              // positions stay behind the short read.
              if (r == 8) {
                for (auto& x : b) x ^= 0x5A;
                s.Seek(-8, soCurrent);
                m.Seek(-8, soCurrent);
                s.WriteBuffer(b, 8);
                m.WriteBuffer(b, 8);
              }
            }
        }
        // Comparing after every operation stops the test at the first step where the streams
        // differ.
        ASSERT_EQ(s.Position(), m.Position());
        ASSERT_EQ(s.Size(), m.Size());
      }
      s.FlushBuffer();
    }
    const auto* p = static_cast<const uint8_t*>(m.Memory());
    EXPECT_EQ(FileBytes(f.Name()), Bytes(p, p + m.Size()));
  }
}

// The 8-byte read / step back / write pattern over 1 MiB is served from the buffer: a few
// system calls per buffer's worth, not a few per block.
TEST(FileStream, SmallStepsCostNoSystemCalls) {
  constexpr int32_t Size = 1 << 20;
  std::mt19937 Rng(1);
  const Bytes Data = test::RandomBytes(Rng, Size);
  test::TempFile f;
  WriteFile(f.Name(), Data);
  TFileStream s(f.Name(), fmOpenReadWrite);
  // Counting starts after the open, so its own calls are not charged to the loop.
  const int64_t Before = internal::FileStreamSystemCalls(s);
  uint8_t b[8];
  for (int32_t i = 0; i < Size / 8; ++i) {
    s.ReadBuffer(b, 8);
    b[0] ^= 1;
    s.Seek(-8, soCurrent);
    s.WriteBuffer(b, 8);
  }
  s.FlushBuffer();
  const int64_t Calls = internal::FileStreamSystemCalls(s) - Before;
  // The limit grows with the number of buffers, not of steps. Were BufferSize 65536, it would be 4
  // * 16 + 8 = 72 calls for 131072 steps.
  EXPECT_LE(Calls, 4 * (Size / TFileStream::BufferSize) + 8);
  Bytes Want = Data;
  for (int32_t i = 0; i < Size; i += 8) Want[static_cast<size_t>(i)] ^= 1;
  EXPECT_EQ(FileBytes(f.Name()), Want);

  // Appending in small pieces is buffered too.
  test::TempFile g;
  {
    TFileStream t(g.Name(), fmCreate);
    const int64_t Start = internal::FileStreamSystemCalls(t);
    for (int32_t i = 0; i < Size; i += 8) t.WriteBuffer(Data.data() + i, 8);
    t.FlushBuffer();
    // Appending neither reads old data nor steps back, so it is allowed half as many calls per
    // buffer.
    EXPECT_LE(internal::FileStreamSystemCalls(t) - Start, 2 * (Size / TFileStream::BufferSize) + 4);
  }
  EXPECT_EQ(FileBytes(g.Name()), Data);
}

}  // namespace
}  // namespace norvane
