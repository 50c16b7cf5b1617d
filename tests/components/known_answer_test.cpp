// The known-answer suites of SHA-1 (the FIPS 180-1 examples) and Blowfish (the published ECB
// and CBC vectors), each run once per path in this process, forced through SetCpuPath in the
// shipped library: the test name ends in the path, and a path that this build or machine
// cannot take is skipped with a message.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "norvane/components/dcp_blowfish.h"
#include "norvane/components/dcp_sha1.h"
#include "tests/components/vector_file.h"
#include "tests/support/cpu_paths.h"

namespace norvane {
namespace {

using test::FromHex;
using test::TCpuPath;
using test::ToHex;

// ------------------------------------------------------------------------------ SHA-1

struct Sha1Vector {
  std::vector<uint8_t> Message;
  std::string Digest;
};

void PrintTo(const Sha1Vector& V, std::ostream* Os) {
  *Os << V.Message.size() << "-byte message, digest " << V.Digest;
}

std::vector<Sha1Vector> LoadSha1Vectors() {
  std::vector<Sha1Vector> Out;
  for (const auto& R : test::ReadVectorFile("sha1.txt")) {
    const std::vector<uint8_t> Unit = FromHex(R.at("MSG"));
    const size_t Repeat = R.count("REPEAT") ? std::stoul(R.at("REPEAT")) : 1;
    // Filled in place: every test program start registers these cases, and the million-byte
    // message built by repeated appends took a second there in a sanitizer build.
    Sha1Vector V;
    V.Message.resize(Unit.size() * Repeat);
    for (size_t i = 0; i < V.Message.size(); ++i) V.Message[i] = Unit[i % Unit.size()];
    V.Digest = R.at("MD");
    Out.push_back(std::move(V));
  }
  return Out;
}

// Feeds Message in pieces of the given sizes, cycling through them.
std::string HashInPieces(const std::vector<uint8_t>& Message, const std::vector<size_t>& Pieces) {
  TDCP_sha1 Hash;
  Hash.Init();
  size_t Pos = 0;
  for (size_t i = 0; Pos < Message.size(); ++i) {
    const size_t n = std::min(Pieces[i % Pieces.size()], Message.size() - Pos);
    Hash.Update(Message.data() + Pos, static_cast<int32_t>(n));
    Pos += n;
  }
  uint8_t Out[20];
  Hash.Final(Out);
  return ToHex(Out, sizeof Out);
}

// A suite over (path, vector) that runs on the path's restriction.
template <typename TVector>
class OnPath : public ::testing::TestWithParam<std::tuple<TCpuPath, TVector>> {
 protected:
  void SetUp() override {
    if (!Path.Taken) {
      GTEST_SKIP() << "this machine does not take the " << std::get<0>(this->GetParam()).Name
                   << " path";
    }
  }
  test::TOnCpuPath Path{std::get<0>(this->GetParam())};
};

using Sha1VectorTest = OnPath<Sha1Vector>;

TEST_P(Sha1VectorTest, DigestIsTheSameForAnySplit) {
  const Sha1Vector& V = std::get<1>(GetParam());
  // One call, byte by byte, and pieces ending just before, at and after block boundaries.
  const std::vector<std::vector<size_t>> Splits = {
      {V.Message.size() + 1}, {1}, {55}, {56}, {63}, {64}, {65}, {63, 2}, {64, 1, 63}, {7, 121}};
  for (const auto& Pieces : Splits) {
    SCOPED_TRACE(Pieces[0]);
    EXPECT_EQ(HashInPieces(V.Message, Pieces), V.Digest);
  }
}

template <typename TVector>
std::string PathAndIndex(const ::testing::TestParamInfo<std::tuple<TCpuPath, TVector>>& Info) {
  return test::TestName(std::get<0>(Info.param)) + "_" + std::to_string(Info.index);
}

INSTANTIATE_TEST_SUITE_P(Fips180, Sha1VectorTest,
                         ::testing::Combine(::testing::ValuesIn(test::kSha1Paths),
                                            ::testing::ValuesIn(LoadSha1Vectors())),
                         PathAndIndex<Sha1Vector>);

TEST(Sha1KnownAnswers, VectorFileHoldsTheFipsExamplesAndTheEmptyMessage) {
  EXPECT_EQ(LoadSha1Vectors().size(), 4u);
}

// ------------------------------------------------------------------------------ Blowfish

struct BlockVector {
  std::vector<uint8_t> Key, Iv, Plain, Cipher;
};

void PrintTo(const BlockVector& V, std::ostream* Os) {
  *Os << "key " << ToHex(V.Key) << ", plaintext " << ToHex(V.Plain);
}

std::vector<BlockVector> LoadBlockVectors(const std::string& File) {
  std::vector<BlockVector> Out;
  for (const auto& R : test::ReadVectorFile(File)) {
    Out.push_back({FromHex(R.at("KEY")),
                   R.count("IV") ? FromHex(R.at("IV")) : std::vector<uint8_t>{},
                   FromHex(R.at("PLAINTEXT")), FromHex(R.at("CIPHERTEXT"))});
  }
  return Out;
}

// Reads the chaining vector.
class TChainProbe : public TDCP_blowfish {
 public:
  std::vector<uint8_t> Chain() const { return {ChainVector, ChainVector + 8}; }
};

using BlowfishEcbVectorTest = OnPath<BlockVector>;

TEST_P(BlowfishEcbVectorTest, EnciphersAndDeciphersInPlaceToo) {
  const BlockVector& V = std::get<1>(GetParam());
  TDCP_blowfish Cipher;
  Cipher.Init(V.Key.data(), static_cast<int32_t>(8 * V.Key.size()), nullptr);
  std::vector<uint8_t> Out(8);
  Cipher.EncryptECB(V.Plain.data(), Out.data());
  EXPECT_EQ(ToHex(Out), ToHex(V.Cipher));
  Cipher.DecryptECB(V.Cipher.data(), Out.data());
  EXPECT_EQ(ToHex(Out), ToHex(V.Plain));
  Cipher.EncryptECB(Out.data(), Out.data());
  EXPECT_EQ(ToHex(Out), ToHex(V.Cipher));
  Cipher.DecryptECB(Out.data(), Out.data());
  EXPECT_EQ(ToHex(Out), ToHex(V.Plain));
  // The same block through the many-block entry points.
  Cipher.EncryptECBBlocks(V.Plain.data(), Out.data(), 1);
  EXPECT_EQ(ToHex(Out), ToHex(V.Cipher));
  Cipher.DecryptECBBlocks(Out.data(), Out.data(), 1);
  EXPECT_EQ(ToHex(Out), ToHex(V.Plain));
}

INSTANTIATE_TEST_SUITE_P(
    Published, BlowfishEcbVectorTest,
    ::testing::Combine(::testing::ValuesIn(test::kBlowfishPaths),
                       ::testing::ValuesIn(LoadBlockVectors("blowfish-ecb.txt"))),
    PathAndIndex<BlockVector>);

using BlowfishCbcVectorTest = OnPath<BlockVector>;

TEST_P(BlowfishCbcVectorTest, EnciphersAndDeciphersFromTheVector) {
  const BlockVector& V = std::get<1>(GetParam());
  TChainProbe Cipher;
  Cipher.Init(V.Key.data(), static_cast<int32_t>(8 * V.Key.size()), V.Iv.data());
  const int32_t Size = static_cast<int32_t>(V.Plain.size());
  std::vector<uint8_t> Out(V.Plain.size());
  Cipher.EncryptCBC(V.Plain.data(), Out.data(), Size);
  EXPECT_EQ(ToHex(Out), ToHex(V.Cipher));
  EXPECT_EQ(Cipher.Chain(), std::vector<uint8_t>(V.Cipher.end() - 8, V.Cipher.end()));
  Cipher.Reset();
  Cipher.DecryptCBC(Out.data(), Out.data(), Size);
  EXPECT_EQ(ToHex(Out), ToHex(V.Plain));
}

INSTANTIATE_TEST_SUITE_P(
    Published, BlowfishCbcVectorTest,
    ::testing::Combine(::testing::ValuesIn(test::kBlowfishPaths),
                       ::testing::ValuesIn(LoadBlockVectors("blowfish-cbc.txt"))),
    PathAndIndex<BlockVector>);

TEST(BlowfishKnownAnswers, VectorFilesHoldThePublishedVectors) {
  EXPECT_EQ(LoadBlockVectors("blowfish-ecb.txt").size(), 34u);
  EXPECT_EQ(LoadBlockVectors("blowfish-cbc.txt").size(), 1u);
}

}  // namespace
}  // namespace norvane
