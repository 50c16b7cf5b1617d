// The fast paths of the own cipher against the straightforward reference paths, on random
// keys and blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "norvane/core/fast_sboxes.h"
#include "norvane/core/reference.h"
#include "norvane/host/exception.h"
#include "tests/core/core_test_support.h"

#if !defined(_WIN32)
// Windows DLLs do not take the program's operator new, so the failure tests are left out there.
#include "tests/support/allocation_hook.h"
#endif

namespace norvane {
namespace {

using test::MessageOf;
using test::SubKeysOf;

// Reaches the protected rounds and multi-block entry points.
class Cipher : public TVeskCipher {
 public:
  using TVeskCipher::DecipherBlocks;
  using TVeskCipher::DoRoundD;
  using TVeskCipher::DoRoundE;
  using TVeskCipher::EncipherBlocks;
};

// Zero bytes can occur anywhere in the key, so it has to be handled by its size and not as a C
// string.
std::string RandomKey(std::mt19937& Rng, size_t Length) {
  std::string Key(Length, '\0');
  for (char& c : Key) c = static_cast<char>(Rng());
  return Key;
}

TDataBlock RandomBlock(std::mt19937& Rng) {
  TDataBlock b;
  for (uint16_t& w : b.Words) w = static_cast<uint16_t>(Rng());
  return b;
}

// Every field of the working subkey.
void ExpectSameRoundKey(const TSubKey& a, const TSubKey& b) {
  EXPECT_EQ(a.Value, b.Value);
  EXPECT_EQ(a.XOffset, b.XOffset);
  EXPECT_EQ(a.YOffset, b.YOffset);
  EXPECT_EQ(a.Iterations, b.Iterations);
  EXPECT_EQ(a.Multiplier, b.Multiplier);
}

// One cipher on the fast paths and one on the reference paths under the same subkeys.
class FastCipher : public ::testing::Test {
 protected:
  Cipher Fast, Ref;
  std::mt19937 Rng{20240611};

  // Ref is switched over here, once for the whole test; Fast keeps the paths a new cipher starts
  // with.
  FastCipher() { internal::UseReferencePaths(Ref, true); }

  // Writes straight into the schedule's array, without SetStringKey, so Fast has to notice the new
  // values by itself. SubKeys counts from 1 and k from 0: k[0] goes to SubKeys[1], and k must hold
  // at least 16 values.
  void SetSubKeys(const std::vector<int32_t>& k) {
    for (int i = 1; i <= 16; ++i) {
      Fast.KeySchedule->SubKeys[i] = k[static_cast<size_t>(i - 1)];
      Ref.KeySchedule->SubKeys[i] = k[static_cast<size_t>(i - 1)];
    }
  }

  // Encipher and Decipher of random blocks agree, and leave RoundKey alike.
  void ExpectSameBlocks(int Count) {
    // The same random block goes through both directions, so this is no round trip but two
    // separate comparisons. A failed ASSERT leaves only this helper, and the calling test goes on
    // with its next key.
    for (int i = 0; i < Count; ++i) {
      const TDataBlock b = RandomBlock(Rng);
      ASSERT_EQ(Fast.Encipher(b), internal::ReferenceEncipher(Ref, b));
      ExpectSameRoundKey(*Fast.RoundKey, *Ref.RoundKey);
      ASSERT_EQ(Fast.Decipher(b), internal::ReferenceDecipher(Ref, b));
      ExpectSameRoundKey(*Fast.RoundKey, *Ref.RoundKey);
    }
  }
};

TEST_F(FastCipher, BlocksMatchTheReferenceUnderRandomKeys) {
  ExpectSameBlocks(50);  // the zero subkeys of a fresh cipher
  // 6 to 48 bytes are the lengths that the key schedule accepts; its own tests expect 5 and 49 to
  // be refused.
  for (size_t Length = 6; Length <= 48; ++Length) {
    const std::string Key = RandomKey(Rng, Length);
    Fast.SetStringKey(Key);
    Ref.SetStringKey(Key);
    // Compared before any block, so that a fault in the schedule is not mistaken for one in the
    // rounds.
    ASSERT_EQ(SubKeysOf(*Fast.KeySchedule), SubKeysOf(*Ref.KeySchedule)) << Length;
    ExpectSameBlocks(40);
  }
}

TEST_F(FastCipher, SubKeysWrittenBetweenCallsAreNoticed) {
  Fast.SetStringKey("the first key");
  Ref.SetStringKey("the first key");
  ExpectSameBlocks(5);
  // Any 32-bit values, the ones whose fields TSubKey::SetKey splits with its
  // toward-zero divisions included.
  std::uniform_int_distribution<int32_t> Any(INT32_MIN, INT32_MAX);
  for (int k = 0; k < 20; ++k) {
    std::vector<int32_t> Keys(16);
    for (int32_t& v : Keys) v = Any(Rng);
    // Moves an extreme value through all sixteen positions: k = 0 puts -1 at index 0, k = 1 puts
    // INT32_MIN at index 1, and k = 16 to 19 come back to the first four.
    Keys[static_cast<size_t>(k % 16)] = k % 2 ? INT32_MIN : -1;
    SetSubKeys(Keys);
    ExpectSameBlocks(5);
    // One subkey changed after the fast path decoded the others.
    Fast.KeySchedule->SubKeys[1 + k % 16] ^= 1 << (k % 24);
    // Ref copies the changed value, so both ciphers hold equal subkeys again. For k = 5 the only
    // difference from the previous blocks is bit 5 of SubKeys[6], which Fast must not miss.
    Ref.KeySchedule->SubKeys[1 + k % 16] = Fast.KeySchedule->SubKeys[1 + k % 16];
    ExpectSameBlocks(5);
  }
}

TEST_F(FastCipher, AChangedInverseTableStillGivesTheReferenceResult) {
  Fast.SetStringKey("inverse table key");
  Ref.SetStringKey("inverse table key");
  // Lets Fast work with the original table first, so that the new entries have to displace
  // whatever it derived from the old ones.
  ExpectSameBlocks(3);
  for (TSBoxes* s : {Fast.SBoxes.get(), Ref.SBoxes.get()}) {
    // The entries become 40001 to 40064. The true inverse of 2 is 32769, since 2 * 32769 = 65537 +
    // 1, but entry 2 is now 40002. Deciphering no longer undoes enciphering, yet both paths must
    // still agree.
    for (int i = 1; i <= 64; ++i) s->Inverses[i] = 40000 + i;
  }
  // The subkey is written after the table, so the test does not ask that a change to Inverses
  // alone be noticed.
  Fast.KeySchedule->SubKeys[3] ^= 1;  // decode again
  Ref.KeySchedule->SubKeys[3] ^= 1;
  ExpectSameBlocks(20);
}

TEST_F(FastCipher, MultiBlockEntryPointsMatchBlockByBlock) {
  Fast.SetStringKey("multi block key of 24 ch");
  Ref.SetStringKey("multi block key of 24 ch");
  // Counts around the lane widths, in place and from one buffer to another.
  for (size_t Count : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 33}) {
    // Eight spare bytes follow the blocks. In Out and Expected they hold 0xEE, which shows a write
    // past the last block, and they keep the buffers non-empty when Count is 0.
    std::vector<uint8_t> In(8 * Count + 8), Out(In.size(), 0xEE), Expected(In.size(), 0xEE);
    for (uint8_t& b : In) b = static_cast<uint8_t>(Rng());
    for (bool Enciphering : {true, false}) {
      // Gives both working subkeys the same start. With Count 0 no block is processed, and the
      // comparison below then requires that the entry point leaves RoundKey as it was.
      Ref.RoundKey->SetKey(0x123456);
      Fast.RoundKey->SetKey(0x123456);
      for (size_t i = 0; i < Count; ++i) {
        const TDataBlock b = LoadDataBlock(&In[8 * i]);
        // Both directions read In, so deciphering is tested on random blocks and not on the output
        // of the enciphering pass.
        StoreDataBlock(Enciphering ? Ref.Encipher(b) : Ref.Decipher(b), &Expected[8 * i]);
      }
      if (Enciphering) {
        Fast.EncipherBlocks(In.data(), Out.data(), Count);
      } else {
        Fast.DecipherBlocks(In.data(), Out.data(), Count);
      }
      EXPECT_EQ(Out, Expected) << Count << " " << Enciphering;  // the byte past the end too
      ExpectSameRoundKey(*Fast.RoundKey, *Ref.RoundKey);
      std::vector<uint8_t> InPlace = In;
      InPlace.back() = 0xEE;
      if (Enciphering) {
        Fast.EncipherBlocks(InPlace.data(), InPlace.data(), Count);
      } else {
        Fast.DecipherBlocks(InPlace.data(), InPlace.data(), Count);
      }
      // The in-place buffer ends in In's own spare bytes, not in 0xEE throughout. The expected
      // result is therefore the processed blocks, seven bytes of In and the marker: for Count 1
      // that is 8 + 7 + 1 = 16 bytes.
      std::vector<uint8_t> ExpectedInPlace(Expected.begin(), Expected.end() - 8);
      ExpectedInPlace.insert(ExpectedInPlace.end(), In.end() - 8, In.end() - 1);
      ExpectedInPlace.push_back(0xEE);
      EXPECT_EQ(InPlace, ExpectedInPlace) << Count << " " << Enciphering;
    }
  }
  // A round trip that does without the reference. Twenty blocks are no multiple of 8 or 16, so a
  // remainder is left at either width.
  std::vector<uint8_t> Data(8 * 20);
  for (uint8_t& b : Data) b = static_cast<uint8_t>(Rng());
  std::vector<uint8_t> Work = Data;
  Fast.EncipherBlocks(Work.data(), Work.data(), 20);
  Fast.DecipherBlocks(Work.data(), Work.data(), 20);
  EXPECT_EQ(Work, Data);
}

TEST_F(FastCipher, ReferenceSwitchTakesTheMultiBlockPathsToo) {
  internal::UseReferencePaths(Fast, true);
  Fast.SetStringKey("switched key");
  Ref.SetStringKey("switched key");
  std::vector<uint8_t> In(8 * 10), Out(In.size());
  for (uint8_t& b : In) b = static_cast<uint8_t>(Rng());
  Fast.EncipherBlocks(In.data(), Out.data(), 10);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(LoadDataBlock(&Out[8 * i]), Ref.Encipher(LoadDataBlock(&In[8 * i])));
  }
  // The key was set and used while the switch was on, so the fast paths must now pick up subkeys
  // that were loaded without them.
  internal::UseReferencePaths(Fast, false);
  ExpectSameBlocks(10);
}

TEST_F(FastCipher, RoundsMatchTheReferenceForAnyRoundKey) {
  std::uniform_int_distribution<int32_t> Any(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 4000; ++i) {
    const int32_t Key = Any(Rng);
    int32_t Multiplier;
    // The four kinds of multiplier take turns, which gives each of them 1000 of the 4000 rounds.
    switch (i % 4) {
      case 0:  // what enciphering loads: 1 to 64
        Multiplier = static_cast<int32_t>(Rng() % 64 + 1);
        break;
      case 1:  // what deciphering loads: an inverse
        Multiplier = Fast.SBoxes->MODInverse(static_cast<int32_t>(Rng() % 64 + 1));
        break;
      case 2:  // around the bound of the plain factors
        // Gives 32760 to 32775, on both sides of the bound: 32767 is still a plain factor and
        // 32768 is not.
        Multiplier = static_cast<int32_t>(32760 + Rng() % 16);
        break;
      default:
        Multiplier = Any(Rng);
        break;
    }
    // Multiplier is written after SetKey, which splits the value into the fields, so that the
    // chosen factor is the one the rounds use.
    for (TSubKey* k : {Fast.RoundKey.get(), Ref.RoundKey.get()}) {
      k->SetKey(Key);
      k->Multiplier = Multiplier;
    }
    const TDataBlock b = RandomBlock(Rng);
    ASSERT_EQ(Fast.DoRoundE(b), internal::ReferenceDoRoundE(Ref, b)) << Key << " " << Multiplier;
    ASSERT_EQ(Fast.DoRoundD(b), internal::ReferenceDoRoundD(Ref, b)) << Key << " " << Multiplier;
  }
  // A count that the cipher never loads is refused the same way.
  for (uint8_t Count : {uint8_t{4}, uint8_t{51}, uint8_t{52}, uint8_t{255}}) {
    // Only the count changes; the other fields keep what the last pass of the loop above loaded,
    // alike in both ciphers.
    Fast.RoundKey->Iterations = Count;
    Ref.RoundKey->Iterations = Count;
    const TDataBlock b = RandomBlock(Rng);
    // The same text that MessageOf returns when nothing is raised, so a count that the reference
    // accepts compares equal as well.
    std::string RefMessage = "(nothing raised)";
    TDataBlock RefOut{};
    try {
      RefOut = internal::ReferenceDoRoundE(Ref, b);
    } catch (const Exception& e) {
      RefMessage = e.Message();
    }
    // The inner comparison is reached only if the fast round returns; if it raises, the message
    // decides. DoRoundD is held to the message that the reference gave for DoRoundE.
    EXPECT_EQ(MessageOf([&] { EXPECT_EQ(Fast.DoRoundE(b), RefOut); }), RefMessage);
    EXPECT_EQ(MessageOf([&] { Fast.DoRoundD(b); }), RefMessage);
  }
}

TEST(FastSBoxes, MatchTheOutOfLineSBoxes) {
  TSBoxes S;
  // Covers all 16-bit words. The counter is wider than a word because a uint16_t would wrap to 0
  // and never reach 65536.
  for (uint32_t v = 0; v < 65536; ++v) {
    const uint16_t w = static_cast<uint16_t>(v);
    for (unsigned n = 0; n <= 3; ++n) {
      ASSERT_EQ(detail::FastISBox(w, n), S.ISBox(w, static_cast<int16_t>(n)));
      // Count 1 pins every cell of FMemTwice.
      ASSERT_EQ(detail::TwiceISBox(w, n), S.ISBox(w, static_cast<int16_t>(n))) << v << " " << n;
    }
    // 7 is odd, so any 256 consecutive words meet each offset once: v = 0 gives 3, v = 1 gives 10,
    // and v = 37 gives 262, which is cut to 6.
    const uint8_t Offset = static_cast<uint8_t>(v * 7 + 3);
    // FastXSBox takes the offset in the high byte, so offset 3 is passed as 0x0300, while XSBox
    // takes the plain 3.
    ASSERT_EQ(detail::FastXSBox(w, static_cast<uint16_t>(Offset << 8)), S.XSBox(w, Offset));
    ASSERT_EQ(detail::FastYSBox(w, Offset), S.YSBox(w, Offset));
    for (uint32_t m = 1; m <= 64; ++m) {
      const uint32_t Inv = static_cast<uint32_t>(S.MODInverse(static_cast<int32_t>(m)));
      ASSERT_EQ(detail::MulMod65537(w, m), S.MODSBox(w, m));
      ASSERT_EQ(detail::MulMod65537(w, Inv), S.MODSBox(w, Inv)) << v << " " << Inv;
    }
  }
  // The plain factors, on a sample, and the largest product.
  std::mt19937 Rng(5);
  // f runs from 1 to 32767, the whole range of plain factors.
  for (int i = 0; i < 200000; ++i) {
    const uint16_t w = static_cast<uint16_t>(Rng());
    const uint32_t f = Rng() % 32767 + 1;
    ASSERT_TRUE(detail::IsPlainFactor(f));
    ASSERT_EQ(detail::MulMod65537(w, f), S.MODSBox(w, f)) << w << " " << f;
  }
  // 65535 * 32767 = 2147385345, just below 2^31. The random sample may miss this pair, so it is
  // checked by name.
  EXPECT_EQ(detail::MulMod65537(65535, 32767), S.MODSBox(65535, 32767));
  EXPECT_FALSE(detail::IsPlainFactor(0));
  EXPECT_FALSE(detail::IsPlainFactor(32768));
  // 32769 is accepted because 2 * 32769 leaves 1 modulo 65537; 2 * 32768 = 65536 does not.
  EXPECT_TRUE(detail::IsInverseFactor(32769, 2));
  EXPECT_FALSE(detail::IsInverseFactor(32768, 2));
}

#if !defined(_WIN32)
TEST(FastCipherKey, SetStringKeyAfterAFailureGivesTheWholeKey) {
  Cipher Fast;
  TVeskCipher Good;
  const std::string A = "the key that fails part way", B = "another key";
  Good.SetStringKey(A);
  const TDataBlock Plain{{9, 8, 7, 6}};
  int Refused = 0;
  for (long n = 0; n < 200; ++n) {
    Fast.SetStringKey(A);
    // B comes between so that the attempt on A has to compute A again. Were A still the remembered
    // key, the code under test might not be reached.
    Fast.SetStringKey(B);
    test::FailAllocation(n + 1);
    try {
      Fast.SetStringKey(A);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Could not build SubKeys.");
      ++Refused;
    } catch (const std::bad_alloc&) {
    }
    // Disarmed before the next call, because the attempt may have finished without reaching
    // allocation n + 1, and the failure would then strike later.
    test::FailAllocation(0);
    Fast.SetStringKey(A);
    ASSERT_EQ(Fast.Encipher(Plain), Good.Encipher(Plain)) << n;
  }
  // Without this the test could pass although no failure ever fell inside the computation that
  // reports a refusal.
  EXPECT_GT(Refused, 0);
}
#endif

}  // namespace
}  // namespace norvane
