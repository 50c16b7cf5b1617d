// The SHA-1 compressions (each path forced in turn through the table the component uses) against
// the straightforward compression of tests/support, and TDCP_sha1 on every path against OpenSSL.
#if NORVANE_HAVE_PEERS
#include <openssl/sha.h>
#endif

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "norvane/components/dcp_sha1.h"
#include "norvane/components/sha1_blocks.h"
#include "norvane/host/cpu_features.h"
#include "norvane/host/cpu_paths.h"
#include "norvane/host/kernel_choice.h"
#include "tests/support/cpu_paths.h"
#include "tests/support/sha1_reference.h"

namespace norvane {
namespace {

using test::Sha1CompressReference;

// One draw per byte, of which the cast keeps the low eight bits. The callers seed the generator
// with constants and std::mt19937 is fully specified, so a failing message comes up again on the
// next run.
std::vector<uint8_t> RandomMessage(std::mt19937& Rng, size_t Count) {
  std::vector<uint8_t> Bytes(Count);
  for (uint8_t& b : Bytes) b = static_cast<uint8_t>(Rng());
  return Bytes;
}

// Runs each test on the path it names; skipped where the machine does not take it.
class Sha1PathTest : public ::testing::TestWithParam<test::TCpuPath> {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so no result is credited to a
    // path that was not in force.
    if (!Path.Taken)
      GTEST_SKIP() << "this machine does not take the " << GetParam().Name << " path";
  }
  // As a member it is constructed before SetUp reads Taken, and it lives until the test body is
  // over.
  test::TOnCpuPath Path{GetParam()};
};

TEST(Sha1Switch, ForcingAPathIsReportedAndUndone) {
  // Held as a std::string so that the comparison after the undo is one of text, not of two char
  // pointers.
  const std::string Chosen = CpuPath(caSha1);
  RecordProperty("sha1_path", Chosen);
  ASSERT_TRUE(SetCpuPath(caSha1, "portable"));
  EXPECT_STREQ(CpuPath(caSha1), "portable");
  // This compares addresses: the table in use must be the very one of option 0, which the test
  // takes to be the portable path.
  EXPECT_EQ(&detail::Sha1Kernels(), detail::Sha1KernelChoice().Option(0).Table);
  EXPECT_FALSE(SetCpuPath(caSha1, "bogus"));
  EXPECT_STREQ(CpuPath(caSha1), "portable") << "a refused name changes nothing";
  // A null name lifts the forcing, after which the name read at the start must be back.
  ASSERT_TRUE(SetCpuPath(caSha1, nullptr));
  EXPECT_EQ(CpuPath(caSha1), Chosen);
  // Each x86 path can be forced exactly where it is built and the processor has what it
  // needs.
  const detail::TKernelChoice& Choice = detail::Sha1KernelChoice();
  struct TNeeds {
    const char* Name;
    uint32_t Features;
  };
  const TNeeds Paths[] = {{"ssse3", detail::cfSSSE3},
                          {"avx2", detail::cfAVX2 | detail::cfSSSE3},
                          {"sha-ni", detail::cfSHA | detail::cfSSSE3 | detail::cfSSE41}};
  for (const TNeeds& P : Paths) {
    // The list of options depends on the build, so the test looks each name up instead of assuming
    // that it is there.
    bool Built = false;
    for (size_t i = 0; i < Choice.Count(); ++i)
      Built |= std::string(Choice.Option(i).Name) == P.Name;
    const bool Forced = SetCpuPath(caSha1, P.Name);
    // The equality works both ways: a path that is built and supported must be accepted, and one
    // that lacks either must be refused. With sha-ni built on a processor without those
    // instructions, the right side is false and so Forced must be false.
    EXPECT_EQ(Forced, Built && detail::CpuHas(P.Features)) << P.Name;
    if (Forced) {
      EXPECT_STREQ(CpuPath(caSha1), P.Name);
    }
    // Undone before the next name is tried, so that no forced path carries over into later tests.
    SetCpuPath(caSha1, nullptr);
    if (!Forced) GTEST_LOG_(INFO) << "this build or CPU does not take the " << P.Name << " path";
  }
}

TEST(Sha1Switch, ArmPathIsBuiltForArmAndForcedWhereTheSystemReportsSha1) {
  const detail::TKernelChoice& Choice = detail::Sha1KernelChoice();
  bool Built = false;
  for (size_t i = 0; i < Choice.Count(); ++i)
    Built |= Choice.Option(i).Name == std::string("armv8-sha1");
#if defined(__aarch64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
  EXPECT_TRUE(Built) << "a 64-bit ARM Linux build has the ARMv8 kernel";
#endif
  const bool Arm = SetCpuPath(caSha1, "armv8-sha1");
  // On a build without this kernel Built stays false, and the check becomes that the name is
  // refused.
  EXPECT_EQ(Arm, Built && detail::CpuHas(detail::cfARMSHA1));
  SetCpuPath(caSha1, nullptr);
  if (!Arm) GTEST_LOG_(INFO) << "this build or CPU does not take the ARMv8 SHA-1 path";
}

TEST_P(Sha1PathTest, MultiBlockCompressionMatchesTheReference) {
  std::mt19937 Rng(20261222);
  // Odd and even counts, so a kernel that takes several blocks per step also has to handle a
  // remainder: 33 blocks taken in pairs leave one over.
  for (size_t Blocks : {1, 2, 3, 4, 7, 16, 33}) {
    for (int Trial = 0; Trial < 20; ++Trial) {
      const std::vector<uint8_t> Data = RandomMessage(Rng, 64 * Blocks);
      uint32_t Expected[5], Actual[5];
      // Compression updates the chain in place, so both copies must start equal. Random words are
      // used in place of the standard start value, since a kernel has to work from any chain.
      for (int i = 0; i < 5; ++i) Expected[i] = Actual[i] = static_cast<uint32_t>(Rng());
      // The reference carries its chain from block to block through Expected, while the kernel
      // gets all the blocks in one call.
      for (size_t b = 0; b < Blocks; ++b) Sha1CompressReference(Expected, &Data[64 * b]);
      detail::Sha1CompressBlocks(Actual, Data.data(), Blocks);
      for (int i = 0; i < 5; ++i) ASSERT_EQ(Actual[i], Expected[i]) << Blocks << " blocks";
    }
  }
}

TEST_P(Sha1PathTest, LastBlockPaddingMatchesTheReferenceForEveryFill) {
  std::mt19937 Rng(180);
  for (uint32_t Fill = 0; Fill < 64; ++Fill) {
    std::vector<uint8_t> Buffer = RandomMessage(Rng, 64);
    // The bytes from Fill on are cleared before the block goes to CompressLast, so the test covers
    // only blocks with a zero tail.
    std::fill(Buffer.begin() + Fill, Buffer.end(), 0);
    // The bit count is random and has no tie to Fill, so that the upper half of the 64-bit length
    // field is exercised too.
    const uint64_t Bits = (uint64_t{Rng()} << 32) | Rng();
    uint32_t Expected[5], Actual[5];
    for (int i = 0; i < 5; ++i) Expected[i] = Actual[i] = static_cast<uint32_t>(Rng());

    // The padding written out byte by byte, as FIPS 180-1 describes it.
    std::vector<uint8_t> Padded = Buffer;
    Padded[Fill] = 0x80;
    // The marker byte and the eight length bytes must both fit. With Fill 55 the marker is at
    // index 55 and the length takes 56 to 63; with Fill 56 they would overlap, so this block is
    // compressed as it is and the length goes into a second block of zeros.
    if (Fill >= 56) {
      Sha1CompressReference(Expected, Padded.data());
      std::fill(Padded.begin(), Padded.end(), 0);
    }
    // The length is stored with its highest byte first: i = 0 shifts by 56 and i = 7 by 0.
    for (int i = 0; i < 8; ++i) Padded[56 + i] = static_cast<uint8_t>(Bits >> (56 - 8 * i));
    Sha1CompressReference(Expected, Padded.data());

    detail::Sha1Kernels().CompressLast(Actual, Buffer.data(), Fill, Bits);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Actual[i], Expected[i]) << "fill " << Fill;
  }
}

TEST_P(Sha1PathTest, ZeroBlocksLeaveTheChainAlone) {
  uint32_t Chain[5] = {1, 2, 3, 4, 5};
  // With a count of zero the null data pointer must not be read.
  detail::Sha1CompressBlocks(Chain, nullptr, 0);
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
  // 55 is the longest message whose padding fits its own block (55 + 1 + 8 = 64), and 56 needs one
  // more. 119 and 120 are the same pair one block later. A single Hash serves all lengths, so Init
  // has to clear what the message before left behind.
  for (size_t Length : Lengths) {
    const std::vector<uint8_t> Data = RandomMessage(Rng, Length);
    uint8_t Expected[20], Actual[20];
    SHA1(Data.data(), Data.size(), Expected);
    Hash.Init();
    // For length 0 the loop does not run, and Final directly follows Init.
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

// Runs the TEST_P bodies once for each entry of kSha1Paths. The lambda names the instances from
// the path, where GoogleTest would otherwise number them.
INSTANTIATE_TEST_SUITE_P(Paths, Sha1PathTest, ::testing::ValuesIn(test::kSha1Paths),
                         [](const auto& Info) { return test::TestName(Info.param); });

}  // namespace
}  // namespace norvane
