/*
 * Tests the SHA-1 component's incremental interface: Init starts a message, updates add pieces of
 * any size, and Final delivers the digest and clears the state. Digests are compared with known
 * values or, where the build has it, with OpenSSL. A probe subclass exposes the protected
 * counters, buffer and chain, so the tests can also check what holds between calls and what
 * remains after clearing, and can set the bit counter near its limits without hashing huge
 * messages.
 */
#include "norvane/components/dcp_sha1.h"

#include <gtest/gtest.h>
#if NORVANE_HAVE_PEERS
#include <openssl/evp.h>
#endif

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "norvane/host/exception.h"
#include "tests/components/vector_file.h"

namespace norvane {
namespace {

using test::FromHex;
using test::ToHex;

// Reads the protected state.
class TSha1Probe : public TDCP_sha1 {
 public:
  using TDCP_sha1::BitCountHigh;
  using TDCP_sha1::BitCountLow;
  using TDCP_sha1::BlockBuffer;
  using TDCP_sha1::BlockFill;
  using TDCP_sha1::ChainWords;
  using TDCP_sha1::DiscardNumber;
  using TDCP_sha1::DiscardText;
  using TDCP_sha1::IsInitialized;
};

// Final also ends the message, so this works once per Init; a second call would raise. The 20
// bytes come back as 40 lowercase hex digits.
std::string Digest(TDCP_hash& Hash) {
  uint8_t Out[20];
  Hash.Final(Out);
  return ToHex(Out, sizeof Out);
}

#if NORVANE_HAVE_PEERS
std::string OpenSslSha1(const std::vector<uint8_t>& Message) {
  uint8_t Out[EVP_MAX_MD_SIZE];
  unsigned Size = 0;
  EXPECT_EQ(EVP_Digest(Message.data(), Message.size(), Out, &Size, EVP_sha1(), nullptr), 1);
  return ToHex(Out, Size);
}
#endif

#if NORVANE_HAVE_PEERS
TEST(Sha1Test, MatchesOpenSslForEveryLengthAndRandomSplits) {
  // The fixed seed gives the same messages and splits on each run, so a failure can be reproduced.
  std::mt19937 Rng(20261222);
  std::vector<uint8_t> Message;
  for (size_t Length = 0; Length <= 1000; ++Length) {
    Message.resize(Length);
    for (uint8_t& b : Message) b = static_cast<uint8_t>(Rng());
    TSha1Probe Hash;
    Hash.Init();
    size_t Pos = 0;
    while (Pos < Length) {
      // May be 0, which exercises an empty update in mid-message, and at most 149, enough to cross
      // more than one block boundary in one call.
      const size_t n = std::min<size_t>(Rng() % 150, Length - Pos);
      Hash.Update(Message.data() + Pos, static_cast<int32_t>(n));
      Pos += n;
      // Between calls: the fill is the length mod 64, the rest of the buffer is zero.
      ASSERT_EQ(Hash.BlockFill, Pos % 64);
      for (size_t i = Hash.BlockFill; i < 64; ++i) ASSERT_EQ(Hash.BlockBuffer[i], 0) << i;
    }
    EXPECT_EQ(Hash.BitCountLow, 8 * Length);
    // The longest message is 1000 bytes, or 8000 bits, so nothing may reach the high word.
    EXPECT_EQ(Hash.BitCountHigh, 0u);
    ASSERT_EQ(Digest(Hash), OpenSslSha1(Message)) << Length;
  }
}
#endif

TEST(Sha1Test, EmptyPiecesAndNegativeSizesChangeNothing) {
  const std::string Abc = "abc";
  TDCP_sha1 Hash;
  Hash.Init();
  Hash.UpdateStr("");
  Hash.Update(nullptr, 0);
  Hash.Update(nullptr, -1);  // reads nothing
  // The pointer is valid here, so only the negative size can keep the text from being hashed; a
  // size converted to unsigned would read far past it.
  Hash.Update(Abc.data(), INT32_MIN);
  Hash.UpdateStr(Abc);
  Hash.UpdateStr("");
  EXPECT_EQ(Digest(Hash), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

#if NORVANE_HAVE_PEERS
TEST(Sha1Test, TextLengthNotATerminatorDecides) {
  const std::string WithZero("ab\0cd", 5);
  TDCP_sha1 Hash;
  Hash.Init();
  Hash.UpdateStr(WithZero);
  EXPECT_EQ(Digest(Hash), OpenSslSha1({'a', 'b', 0, 'c', 'd'}));
}
#endif

TEST(Sha1Test, SecondInitRestartsFromTheEmptyMessage) {
  TDCP_sha1 Hash;
  Hash.Init();
  // 100 bytes fill one block and leave 36 in the buffer, so the second Init has to reset the chain
  // words as well as the buffer and counters.
  Hash.UpdateStr(std::string(100, 'x'));
  Hash.Init();
  EXPECT_EQ(Digest(Hash), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1Test, NotInitializedRaisesAndLeavesTheDigestBuffer) {
  enum Setup { kFresh, kAfterFinal, kAfterBurn };
  for (Setup S : {kFresh, kAfterFinal, kAfterBurn}) {
    SCOPED_TRACE(S);
    TSha1Probe Hash;
    if (S != kFresh) {
      Hash.Init();
      Hash.UpdateStr("abc");
      uint8_t Out[20];
      if (S == kAfterFinal) Hash.Final(Out);
      if (S == kAfterBurn) Hash.Burn();
    }
    uint8_t Out[20];
    // A recognisable fill, to show that a refused Final writes nothing to the caller's buffer.
    std::memset(Out, 0xAB, sizeof Out);
    const auto ExpectNotInitialized = [](auto&& Call) {
      try {
        Call();
        ADD_FAILURE() << "no exception";
      } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "SHA1: Not initialized");
      }
    };
    ExpectNotInitialized([&] { Hash.Update("x", 1); });
    // Even empty text raises: the state is checked before an empty piece is ignored.
    ExpectNotInitialized([&] { Hash.UpdateStr(""); });
    ExpectNotInitialized([&] { Hash.Final(Out); });
    for (uint8_t b : Out) EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(Hash.BitCountLow, 0u);
    EXPECT_EQ(Hash.BlockFill, 0u);
  }
}

TEST(Sha1Test, BurnZeroesAllMessageState) {
  TSha1Probe Hash;
  Hash.Init();
  Hash.UpdateStr(std::string(100, 'x'));
  // Guards the test itself: with an empty buffer the checks after Burn would prove little. Here
  // 100 mod 64 leaves 36 bytes.
  ASSERT_NE(Hash.BlockFill, 0u);
  Hash.Burn();
  EXPECT_FALSE(Hash.IsInitialized);
  EXPECT_EQ(Hash.BitCountHigh, 0u);
  EXPECT_EQ(Hash.BitCountLow, 0u);
  EXPECT_EQ(Hash.BlockFill, 0u);
  for (uint32_t w : Hash.ChainWords) EXPECT_EQ(w, 0u);
  for (uint8_t b : Hash.BlockBuffer) EXPECT_EQ(b, 0);
  // Final burns the same way.
  Hash.Init();
  Hash.UpdateStr("abc");
  // Called only for the Final inside it; the digest is not needed.
  Digest(Hash);
  EXPECT_FALSE(Hash.IsInitialized);
  for (uint32_t w : Hash.ChainWords) EXPECT_EQ(w, 0u);
}

TEST(Sha1Test, BitCountCarriesAndWrapsModulo2To64) {
  struct Case {
    uint32_t High, Low;
    int32_t Bytes;
    uint32_t NewHigh, NewLow;
  };
  // Each byte adds 8 bits. In the last case 40 bytes add 320, or 0x140: 0xFFFFFF00 + 0x140
  // overflows to 0x40 and carries 1, turning 7 into 8. In the third case both words overflow and
  // the carry out of the high word is dropped.
  const Case Cases[] = {
      {0, 0xFFFFFFF8u, 1, 1, 0},
      {0, 0xFFFFFFF0u, 1, 0, 0xFFFFFFF8u},
      {0xFFFFFFFFu, 0xFFFFFFF8u, 1, 0, 0},
      {7, 0xFFFFFF00u, 40, 8, 0x40u},
  };
  for (const Case& C : Cases) {
    TSha1Probe Hash;
    Hash.Init();
    // Set after Init, which would otherwise reset the counter.
    Hash.BitCountHigh = C.High;
    Hash.BitCountLow = C.Low;
    const std::string Bytes(static_cast<size_t>(C.Bytes), 'x');
    Hash.UpdateStr(Bytes);
    EXPECT_EQ(Hash.BitCountHigh, C.NewHigh);
    EXPECT_EQ(Hash.BitCountLow, C.NewLow);
  }
}

TEST(Sha1Test, PropertiesReadTheAlgorithmWhateverIsWritten) {
  TSha1Probe Hash;
  Hash.SetAlgorithm("MD5");
  Hash.SetHashSize(128);
  EXPECT_EQ(Hash.Algorithm(), "SHA1");
  EXPECT_EQ(Hash.HashSize(), 160);
  EXPECT_EQ(Hash.DiscardText, "MD5");
  EXPECT_EQ(Hash.DiscardNumber, 128);
  // A full Init and Final cycle must not let the written values show through either.
  Hash.Init();
  Digest(Hash);
  EXPECT_EQ(Hash.Algorithm(), "SHA1");
  EXPECT_EQ(Hash.HashSize(), 160);
}

}  // namespace
}  // namespace norvane
