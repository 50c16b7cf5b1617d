/*
 * Checks the static table against an independent SHA-1 derivation, then how TStaticTable reads it
 * and writes it to disk. The file tests save through the class and compare the raw bytes with
 * FMem, so they fix the file format: a 16-byte header followed by 65536 two-byte cells. Rows and
 * Cols can be changed on an object, and the tests pin which results follow them and which do not.
 */
#include "norvane/core/static_table.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace norvane {
namespace {

// The table's derivation, recomputed with OpenSSL's SHA-1.
std::vector<uint16_t> DeriveTable() {
  const std::string Label = "Vesk static table";
  std::vector<uint8_t> s;
  // A digest has 20 bytes, so j runs from 0 to 6553; the 6554 digests give 131080 bytes, and the
  // last 8 are not used.
  for (uint32_t j = 0; s.size() < 131072; ++j) {
    std::string In = Label;
    // The counter is appended as four bytes, highest first, whereas the cells below are read
    // lowest byte first.
    for (int shift = 24; shift >= 0; shift -= 8) In += static_cast<char>((j >> shift) & 0xFF);
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(EVP_Digest(In.data(), In.size(), Digest, &Len, EVP_sha1(), nullptr), 1);
    s.insert(s.end(), Digest, Digest + Len);
  }
  std::vector<uint16_t> Cells(65536);
  for (size_t i = 0; i < Cells.size(); ++i)
    Cells[i] = static_cast<uint16_t>(s[2 * i] | (s[2 * i + 1] << 8));
  return Cells;
}

TEST(FMem, EveryCellFollowsTheDerivation) {
  const std::vector<uint16_t> Expected = DeriveTable();
  for (size_t i = 0; i < Expected.size(); ++i) ASSERT_EQ(FMem[i], Expected[i]) << "cell " << i;
}

TEST(FMem, CheckValues) {
  EXPECT_EQ(FMem[0], 0x4B71);
  EXPECT_EQ(FMem[1], 0xA3A5);
  EXPECT_EQ(FMem[65535], 0x5B59);
  uint64_t Sum = 0;
  for (uint16_t v : FMem) Sum += v;
  EXPECT_EQ(Sum, 2140121606u);
  // Fewer distinct values than the 65536 cells, so the table repeats values and a lookup cannot be
  // undone.
  EXPECT_EQ(std::set<uint16_t>(std::begin(FMem), std::end(FMem)).size(), 41521u);
}

TEST(TStaticTable, GetCellReadsRowByRow) {
  TStaticTable t;
  EXPECT_EQ(t.Rows, 256u);
  EXPECT_EQ(t.Cols, 256u);
  EXPECT_EQ(t.GetCell(0, 0), FMem[0]);
  EXPECT_EQ(t.GetCell(255, 255), FMem[65535]);
  EXPECT_EQ(t.GetCell(3, 7), FMem[3 * 256 + 7]);
  t.Cols = 10;  // the row length stays 256
  EXPECT_EQ(t.GetCell(1, 0), FMem[256]);
}

TEST(TStaticTable, LoadAndSetCellChangeNothing) {
  TStaticTable t;
  EXPECT_TRUE(t.LoadFromFile("no such file here"));
  const uint16_t Before = t.GetCell(1, 2);
  t.SetCell(1, 2, static_cast<uint16_t>(Before + 1));
  EXPECT_EQ(t.GetCell(1, 2), Before);
}

// Different for every run, so that parallel runs of the tests do not share a file.
std::string UniqueSuffix() {
  return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Binary mode keeps the bytes as stored; a file that cannot be opened gives an empty vector, which
// the size checks then catch.
std::vector<uint8_t> ReadFile(const std::string& Name) {
  std::ifstream f(Name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class TableFile : public ::testing::Test {
 protected:
  std::string Name =
      (std::filesystem::path(::testing::TempDir()) / ("norvane_table_" + UniqueSuffix() + ".bin"))
          .string();
  // Runs after a failed ASSERT too, so the file does not stay behind; a test that created none
  // just makes remove fail, which is ignored.
  void TearDown() override { std::remove(Name.c_str()); }
};

TEST_F(TableFile, HoldsHeaderAndCellsLowByteFirst) {
  TStaticTable t;
  ASSERT_TRUE(t.SaveToFile(Name));
  const std::vector<uint8_t> f = ReadFile(Name);
  // 16 header bytes + 2 * 65536 cell bytes = 131088.
  ASSERT_EQ(f.size(), 131088u);
  // 2140121606 = 0x7F8FAA06, low byte first.
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 16),
            (std::vector<uint8_t>{0x06, 0xAA, 0x8F, 0x7F, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0,
                                  0, 0}));
  for (size_t i = 0; i < 65536; ++i) {
    ASSERT_EQ(f[16 + 2 * i] | (f[17 + 2 * i] << 8), FMem[i]) << "cell " << i;
  }
  // Saving over an existing file must replace it; appending would double the length.
  ASSERT_TRUE(t.SaveToFile(Name));
  EXPECT_EQ(ReadFile(Name), f);
}

TEST_F(TableFile, ChecksumCoversRowsByColsButTheCellsAreWhole) {
  TStaticTable t;
  t.Rows = 2;
  t.Cols = 3;
  ASSERT_TRUE(t.SaveToFile(Name));
  const std::vector<uint8_t> f = ReadFile(Name);
  ASSERT_EQ(f.size(), 131088u);
  // Two rows of three columns: row 1 starts at cell 256 because the row length stays 256 whatever
  // Cols says.
  const uint32_t Sum = FMem[0] + FMem[1] + FMem[2] + FMem[256] + FMem[257] + FMem[258];
  // The top byte is widened to unsigned first, since shifting it by 24 as an int could reach the
  // sign bit.
  EXPECT_EQ(f[0] | (f[1] << 8) | (f[2] << 16) | (uint32_t{f[3]} << 24), Sum);
  EXPECT_EQ(f[4] | (f[5] << 8), 2);
  EXPECT_EQ(f[6] | (f[7] << 8), 3);
  EXPECT_EQ(f[16 + 2 * 65535] | (f[17 + 2 * 65535] << 8), FMem[65535]);
}

TEST_F(TableFile, FailureIsFalseNotAnException) {
  TStaticTable t;
  // The parent folder does not exist, and SaveToFile is expected to report that rather than create
  // it.
  EXPECT_FALSE(t.SaveToFile(Name + ".no-such-folder/table.bin"));
  EXPECT_FALSE(t.SaveToFile(""));
}

}  // namespace
}  // namespace norvane
