// The SHA-1 compressions (SHA-NI where the CPU has it, the portable multi-block routine,
// and the dispatch that the component uses) against the one-block reference routine, and
// TDCP_sha1 on both paths against OpenSSL.
#if NORVANE_HAVE_PEERS
#include <openssl/sha.h>
#endif

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "norvane/components/dcp_sha1.h"
#include "norvane/components/sha1_blocks.h"

namespace norvane {
namespace {

std::vector<uint8_t> RandomMessage(std::mt19937& Rng, size_t Count) {
  std::vector<uint8_t> Bytes(Count);
  for (uint8_t& b : Bytes) b = static_cast<uint8_t>(Rng());
  return Bytes;
}

// Runs each test on the path it names and restores the CPU's choice afterwards.
class Sha1PathTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { internal::SetSha1PortableOnly(GetParam()); }
  void TearDown() override { internal::SetSha1PortableOnly(false); }
};

TEST(Sha1Switch, ForcesThePortablePathAndBack) {
  internal::SetSha1PortableOnly(true);
  EXPECT_TRUE(internal::Sha1PortableOnly());
  EXPECT_FALSE(internal::Sha1UsesShaNi());
  internal::SetSha1PortableOnly(false);
  EXPECT_FALSE(internal::Sha1PortableOnly());
#if defined(__x86_64__) || defined(__i386__)
  if (!internal::Sha1UsesShaNi()) GTEST_LOG_(INFO) << "this CPU has no SHA extensions";
#else
  EXPECT_FALSE(internal::Sha1UsesShaNi());
#endif
}

TEST_P(Sha1PathTest, MultiBlockCompressionMatchesTheReference) {
  std::mt19937 Rng(20261222);
  for (size_t Blocks : {1, 2, 3, 4, 7, 16, 33}) {
    for (int Trial = 0; Trial < 20; ++Trial) {
      const std::vector<uint8_t> Data = RandomMessage(Rng, 64 * Blocks);
      uint32_t Expected[5], Actual[5];
      for (int i = 0; i < 5; ++i) Expected[i] = Actual[i] = static_cast<uint32_t>(Rng());
      for (size_t b = 0; b < Blocks; ++b) internal::Sha1CompressReference(Expected, &Data[64 * b]);
      internal::Sha1CompressBlocks(Actual, Data.data(), Blocks);
      for (int i = 0; i < 5; ++i) ASSERT_EQ(Actual[i], Expected[i]) << Blocks << " blocks";
    }
  }
}

TEST_P(Sha1PathTest, LastBlockPaddingMatchesTheReferenceForEveryFill) {
  std::mt19937 Rng(180);
  for (uint32_t Fill = 0; Fill < 64; ++Fill) {
    std::vector<uint8_t> Buffer = RandomMessage(Rng, 64);
    std::fill(Buffer.begin() + Fill, Buffer.end(), 0);
    const uint64_t Bits = (uint64_t{Rng()} << 32) | Rng();
    uint32_t Expected[5], Actual[5];
    for (int i = 0; i < 5; ++i) Expected[i] = Actual[i] = static_cast<uint32_t>(Rng());

    // The padding written out byte by byte, as FIPS 180-1 describes it.
    std::vector<uint8_t> Padded = Buffer;
    Padded[Fill] = 0x80;
    if (Fill >= 56) {
      internal::Sha1CompressReference(Expected, Padded.data());
      std::fill(Padded.begin(), Padded.end(), 0);
    }
    for (int i = 0; i < 8; ++i) Padded[56 + i] = static_cast<uint8_t>(Bits >> (56 - 8 * i));
    internal::Sha1CompressReference(Expected, Padded.data());

    internal::Sha1CompressLast(Actual, Buffer.data(), Fill, Bits);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Actual[i], Expected[i]) << "fill " << Fill;
  }
}

TEST_P(Sha1PathTest, ZeroBlocksLeaveTheChainAlone) {
  uint32_t Chain[5] = {1, 2, 3, 4, 5};
  internal::Sha1CompressBlocks(Chain, nullptr, 0);
  EXPECT_EQ(Chain[0], 1u);
  EXPECT_EQ(Chain[4], 5u);
}

#if NORVANE_HAVE_PEERS
TEST_P(Sha1PathTest, ComponentMatchesOpenSslInRandomPieces) {
  std::mt19937 Rng(7);
  TDCP_sha1 Hash;
  // Lengths around the block and padding boundaries, then longer random ones.
  std::vector<size_t> Lengths = {0, 1, 16, 55, 56, 63, 64, 65, 119, 120, 127, 128, 129, 1000};
  for (int i = 0; i < 30; ++i) Lengths.push_back(Rng() % 5000);
  for (size_t Length : Lengths) {
    const std::vector<uint8_t> Data = RandomMessage(Rng, Length);
    uint8_t Expected[20], Actual[20];
    SHA1(Data.data(), Data.size(), Expected);
    Hash.Init();
    for (size_t Done = 0; Done < Length;) {
      // Pieces of 1 to 200 bytes, so that every offset in a block starts a piece.
      const size_t Piece = std::min<size_t>(Length - Done, 1 + Rng() % 200);
      Hash.Update(Data.data() + Done, static_cast<int32_t>(Piece));
      Done += Piece;
    }
    Hash.Final(Actual);
    ASSERT_EQ(std::vector<uint8_t>(Actual, Actual + 20),
              std::vector<uint8_t>(Expected, Expected + 20))
        << "length " << Length;
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Paths, Sha1PathTest, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Portable" : "Dispatched"; });

}  // namespace
}  // namespace norvane
