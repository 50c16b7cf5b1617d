/*
 * Tests the in-memory stream with short literal contents: overwriting and growing, partial and
 * full reads, resizing, and a round trip through a file. The checks follow size and position
 * separately, since an operation can change one and leave the other.
 */
#include "norvane/host/memory_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "norvane/host/exception.h"

namespace norvane {
namespace {

std::string Contents(TMemoryStream& s) {
  // The explicit length keeps embedded zero bytes, where a plain C string would end.
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

TEST(TMemoryStream, WritesOverwriteAndLengthen) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Position(), 6);
  s.SetPosition(4);
  // XY replaces ef at offsets 4 and 5, and Z lengthens the stream to 7.
  s.WriteBuffer("XYZ", 3);
  EXPECT_EQ(Contents(s), "abcdXYZ");
  // Writing past the end fills the gap with zeros.
  s.SetPosition(9);
  s.WriteBuffer("!", 1);
  EXPECT_EQ(Contents(s), std::string("abcdXYZ\0\0!", 10));
}

TEST(TMemoryStream, ReadReturnsWhatIsThereAndReadBufferInsistsOnAll) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  s.SetPosition(1);
  char b[8] = {};
  EXPECT_EQ(s.Read(b, 8), 2);
  EXPECT_EQ(std::string(b, 2), "bc");
  EXPECT_EQ(s.Read(b, 8), 0);
  s.SetPosition(0);
  try {
    s.ReadBuffer(b, 4);
    FAIL() << "short read accepted";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

TEST(TMemoryStream, SetSizeZeroFillsAndClampsThePosition) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  s.SetSize(3);
  // The position was 6, beyond the new end, and is pulled back to 3.
  EXPECT_EQ(s.Position(), 3);
  s.SetSize(5);
  EXPECT_EQ(Contents(s), std::string("abc\0\0", 5));
  EXPECT_THROW(s.SetSize(-1), EStreamError);
  EXPECT_THROW(s.Seek(-1, soBeginning), EStreamError);
  // 5 - 2 = 3, which also shows that the refused SetSize(-1) left the size at 5.
  EXPECT_EQ(s.Seek(-2, soEnd), 3);
}

TEST(TMemoryStream, FileRoundTripAndErrors) {
  // Different for every run, so that parallel runs of the tests do not share a file.
  const std::string Name =
      (std::filesystem::path(testing::TempDir()) /
       ("norvane_ms_" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".bin"))
          .string();
  TMemoryStream s;
  s.WriteBuffer("a\0b", 3);
  s.SaveToFile(Name);
  TMemoryStream t;
  t.LoadFromFile(Name);
  EXPECT_EQ(Contents(t), std::string("a\0b", 3));
  // Loading leaves the position at the start, so the contents can be read without a seek.
  EXPECT_EQ(t.Position(), 0);
  std::remove(Name.c_str());
  EXPECT_THROW(t.LoadFromFile(Name), EFOpenError);
  EXPECT_THROW(s.SaveToFile(Name + ".missing/x"), EFCreateError);
}

}  // namespace
}  // namespace norvane
