// The multi-block runs on every path the machine can run (the AVX2 gathers, the scalar
// lanes, the chained kernel) against the reference cipher, the frozen known answers on each,
// and the rule that chooses between the paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hex.h"
#include "known_answers.h"
#include "norvane/core/data_block.h"
#include "norvane/core/reference.h"
#include "norvane/core/vesk_cipher.h"
#include "norvane/core/vesk_wide.h"
#include "norvane/host/cpu_features.h"

namespace norvane {
namespace {

// Reaches the protected multi-block entry points.
class WideCipher : public TVeskCipher {
 public:
  using TVeskCipher::DecipherBlocks;
  using TVeskCipher::EncipherBlocks;
  using TVeskCipher::EncipherChain;
  using TVeskCipher::TChaining;
  static constexpr TChaining kCBC = chCBCEncipher, kCFB = chCFBEncipher, kOFB = chOFB;
};

// Lets the fast paths use only Allowed for the life of the object.
class CpuFeaturesLimit {
 public:
  explicit CpuFeaturesLimit(uint32_t Allowed) { detail::RestrictCpuFeatures(Allowed); }
  ~CpuFeaturesLimit() { detail::RestrictCpuFeatures(detail::cfAll); }
  CpuFeaturesLimit(const CpuFeaturesLimit&) = delete;
  CpuFeaturesLimit& operator=(const CpuFeaturesLimit&) = delete;
};

bool MachineRunsAvx2() {
  return (detail::CpuId().Detected & detail::cfAVX2) != 0;
}

std::vector<uint8_t> Reference(const std::string& Key, const std::vector<uint8_t>& In,
                               bool Enciphering) {
  TVeskCipher Ref;
  internal::UseReferencePaths(Ref, true);
  Ref.SetStringKey(Key);
  std::vector<uint8_t> Out(In.size());
  for (size_t i = 0; i + 8 <= In.size(); i += 8) {
    const TDataBlock b = LoadDataBlock(&In[i]);
    StoreDataBlock(Enciphering ? Ref.Encipher(b) : Ref.Decipher(b), &Out[i]);
  }
  return Out;
}

TEST(WideBlocks, BothPathsMatchTheReference) {
  RecordProperty("wide", detail::WideBlocksChosen() ? "AVX2" : "scalar lanes");
  std::mt19937 Rng(2026);
  // Counts around one vector (8), the group of vectors in flight (48) and the scalar rest.
  std::vector<size_t> Counts = {1, 7, 8, 9, 15, 16, 47, 48, 49, 55, 56, 57, 96, 100, 143};
  for (int i = 0; i < 8; ++i) Counts.push_back(Rng() % 600);
  for (const size_t Count : Counts) {
    std::string Key(6 + Rng() % 43, ' ');
    for (char& c : Key) c = static_cast<char>(Rng());
    std::vector<uint8_t> In(8 * Count);
    for (uint8_t& b : In) b = static_cast<uint8_t>(Rng());
    // Words of 0xFFFF make the first round read the table's last cell.
    if (Count > 3) std::fill(In.begin() + 8, In.begin() + 32, uint8_t{0xFF});
    for (const bool Enciphering : {true, false}) {
      const std::vector<uint8_t> Expected = Reference(Key, In, Enciphering);
      for (const bool Scalar : {false, true}) {
        SCOPED_TRACE(std::to_string(Count) + (Enciphering ? " enciphering" : " deciphering") +
                     (Scalar ? ", scalar lanes" : ", as the machine chooses"));
        CpuFeaturesLimit Limit(Scalar ? ~uint32_t{detail::cfAVX2} : detail::cfAll);
        WideCipher c;
        c.SetStringKey(Key);
        std::vector<uint8_t> Out(In.size() + 8, 0xEE);
        std::vector<uint8_t> InPlace = In;
        if (Enciphering) {
          c.EncipherBlocks(In.data(), Out.data(), Count);
          c.EncipherBlocks(InPlace.data(), InPlace.data(), Count);
        } else {
          c.DecipherBlocks(In.data(), Out.data(), Count);
          c.DecipherBlocks(InPlace.data(), InPlace.data(), Count);
        }
        // Nothing is written past the run.
        EXPECT_EQ(std::vector<uint8_t>(Out.end() - 8, Out.end()), std::vector<uint8_t>(8, 0xEE));
        Out.resize(In.size());
        EXPECT_EQ(Out, Expected);
        EXPECT_EQ(InPlace, Expected);
      }
    }
  }
}

// The gathers themselves, called directly wherever the processor runs AVX2, also where the
// choice rule keeps the multi-block calls on the scalar lanes.
TEST(WideBlocks, GathersMatchTheReferenceWhereverTheyRun) {
  if (!MachineRunsAvx2()) GTEST_SKIP() << "no AVX2 on this machine";
  std::mt19937 Rng(77);
  for (int k = 0; k < 6; ++k) {
    std::string Key(6 + Rng() % 43, ' ');
    for (char& c : Key) c = static_cast<char>(Rng());
    TVeskCipher v;
    v.SetStringKey(Key);
    detail::TDecodedRound Rounds[16];
    ASSERT_TRUE(detail::DecodeRounds(v.KeySchedule->SubKeys + 1, *v.SBoxes, Rounds));
    const size_t Count = detail::WideGroupBlocks * (1 + Rng() % 3) + Rng() % 9;
    std::vector<uint8_t> In(8 * Count);
    for (uint8_t& b : In) b = static_cast<uint8_t>(Rng());
    std::fill(In.begin(), In.begin() + 16, uint8_t{0xFF});  // the table's last cell
    for (const bool Enciphering : {true, false}) {
      const std::vector<uint8_t> Expected = Reference(Key, In, Enciphering);
      std::vector<uint8_t> Out(In.size(), 0xEE);
      const size_t Done =
          detail::WideCipherBlocks(Rounds, In.data(), Out.data(), Count, Enciphering);
      EXPECT_EQ(Done, Count / detail::WideGroupBlocks * detail::WideGroupBlocks);
      EXPECT_TRUE(std::equal(Out.begin(), Out.begin() + 8 * Done, Expected.begin()));
      EXPECT_TRUE(
          std::all_of(Out.begin() + 8 * Done, Out.end(), [](uint8_t b) { return b == 0xEE; }));
      {
        CpuFeaturesLimit Limit(~uint32_t{detail::cfAVX2});
        EXPECT_EQ(detail::WideCipherBlocks(Rounds, In.data(), Out.data(), Count, Enciphering), 0u);
      }
    }
  }
}

// The frozen known answers once per path: the reference rounds, the single-block fast
// path, the multi-block calls as the machine chooses and on the scalar lanes, the gathers
// where the processor runs them, and the chained kernel (OFB over a zero block with the
// plain block as feedback gives its encipherment).
TEST(WideBlocks, KnownAnswersOnEveryPath) {
  for (const auto& k : testing::kKnownKeys) {
    SCOPED_TRACE(k.Key);
    // Enough copies of the three blocks to fill every lane of the widest path.
    const size_t Count = 2 * detail::WideGroupBlocks + 3;
    std::vector<uint8_t> Plain(8 * Count), Cipher(8 * Count);
    for (size_t i = 0; i < Count; ++i) {
      StoreDataBlock(LoadDataBlock(testing::FromHex(k.Blocks[i % 3][0]).data()), &Plain[8 * i]);
      StoreDataBlock(LoadDataBlock(testing::FromHex(k.Blocks[i % 3][1]).data()), &Cipher[8 * i]);
    }
    for (const bool Reference : {false, true}) {
      for (const uint32_t Allowed : {detail::cfAll, ~uint32_t{detail::cfAVX2}}) {
        SCOPED_TRACE(std::string(Reference ? "reference" : "fast") +
                     (Allowed == detail::cfAll ? ", as chosen" : ", scalar lanes"));
        CpuFeaturesLimit Limit(Allowed);
        WideCipher v;
        internal::UseReferencePaths(v, Reference);
        v.SetStringKey(k.Key);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(v.KeySchedule->SubKeys[i + 1], k.SubKeys[i]);
        for (const auto& Pair : k.Blocks) {
          const TDataBlock P = LoadDataBlock(testing::FromHex(Pair[0]).data());
          const TDataBlock C = LoadDataBlock(testing::FromHex(Pair[1]).data());
          EXPECT_EQ(v.Encipher(P), C);
          EXPECT_EQ(v.Decipher(C), P);
          TDataBlock Feedback = P;
          const uint8_t Zero[8] = {};
          uint8_t Out[8];
          v.EncipherChain(WideCipher::kOFB, Zero, Out, 1, Feedback);
          EXPECT_EQ(LoadDataBlock(Out), C);
        }
        std::vector<uint8_t> Work = Plain;
        v.EncipherBlocks(Work.data(), Work.data(), Count);
        EXPECT_EQ(Work, Cipher);
        v.DecipherBlocks(Work.data(), Work.data(), Count);
        EXPECT_EQ(Work, Plain);
      }
    }
    if (MachineRunsAvx2()) {
      TVeskCipher v;
      v.SetStringKey(k.Key);
      detail::TDecodedRound Rounds[16];
      ASSERT_TRUE(detail::DecodeRounds(v.KeySchedule->SubKeys + 1, *v.SBoxes, Rounds));
      std::vector<uint8_t> Work(Plain.begin(), Plain.begin() + 8 * 2 * detail::WideGroupBlocks);
      ASSERT_EQ(detail::WideCipherBlocks(Rounds, Work.data(), Work.data(), Work.size() / 8, true),
                Work.size() / 8);
      EXPECT_TRUE(std::equal(Work.begin(), Work.end(), Cipher.begin())) << "gathers";
      detail::WideCipherBlocks(Rounds, Work.data(), Work.data(), Work.size() / 8, false);
      EXPECT_TRUE(std::equal(Work.begin(), Work.end(), Plain.begin())) << "gathers";
    }
  }
}

// The chained kernel against the block-by-block steps of each mode on the reference
// cipher, over runs of several lengths, in place and from one buffer to another, on every
// path the machine can run.
TEST(WideBlocks, ChainedKernelMatchesBlockByBlock) {
  std::mt19937 Rng(4711);
  for (const uint32_t Allowed : {detail::cfAll, ~uint32_t{detail::cfAVX2}}) {
    CpuFeaturesLimit Limit(Allowed);
    for (const WideCipher::TChaining Kind :
         {WideCipher::kCBC, WideCipher::kCFB, WideCipher::kOFB}) {
      for (const size_t Count : {0, 1, 2, 9, 50}) {
        SCOPED_TRACE(std::to_string(Kind) + " " + std::to_string(Count));
        std::string Key(6 + Rng() % 43, ' ');
        for (char& c : Key) c = static_cast<char>(Rng());
        std::vector<uint8_t> In(8 * Count + 8);
        for (uint8_t& b : In) b = static_cast<uint8_t>(Rng());
        const TDataBlock Start{{static_cast<uint16_t>(Rng()), static_cast<uint16_t>(Rng()),
                                static_cast<uint16_t>(Rng()), static_cast<uint16_t>(Rng())}};
        const auto Keyed = [&Key](TVeskCipher& c, bool Reference) {
          internal::UseReferencePaths(c, Reference);
          c.SetStringKey(Key);
          c.RoundKey->SetKey(0x123456);
        };
        // The steps block by block on the reference cipher.
        TVeskCipher Ref;
        Keyed(Ref, true);
        std::vector<uint8_t> Expected(In.size(), 0xEE);
        TDataBlock F = Start;
        for (size_t i = 0; i < Count; ++i) {
          const TDataBlock P = LoadDataBlock(&In[8 * i]);
          TDataBlock C;
          if (Kind == WideCipher::kCBC) {
            C = F = Ref.Encipher(XorData(P, F));
          } else if (Kind == WideCipher::kCFB) {
            C = F = XorData(P, Ref.Encipher(F));
          } else {
            F = Ref.Encipher(F);
            C = XorData(P, F);
          }
          StoreDataBlock(C, &Expected[8 * i]);
        }
        for (const bool Reference : {false, true}) {
          WideCipher v;
          Keyed(v, Reference);
          std::vector<uint8_t> Out(In.size(), 0xEE);
          TDataBlock Feedback = Start;
          v.EncipherChain(Kind, In.data(), Out.data(), Count, Feedback);
          EXPECT_EQ(Out, Expected) << "the byte past the run too";
          EXPECT_EQ(Feedback, F);
          EXPECT_EQ(v.RoundKey->Value, Ref.RoundKey->Value);
          EXPECT_EQ(v.RoundKey->Multiplier, Ref.RoundKey->Multiplier);
          std::vector<uint8_t> InPlace(In.begin(), In.end() - 8);
          Feedback = Start;
          v.EncipherChain(Kind, InPlace.data(), InPlace.data(), Count, Feedback);
          EXPECT_TRUE(std::equal(InPlace.begin(), InPlace.end(), Expected.begin()));
          // A kind outside the three touches nothing.
          std::vector<uint8_t> Untouched(In.size(), 0xEE);
          Feedback = Start;
          v.EncipherChain(static_cast<WideCipher::TChaining>(3), In.data(), Untouched.data(), Count,
                          Feedback);
          EXPECT_EQ(Untouched, std::vector<uint8_t>(In.size(), 0xEE));
          EXPECT_EQ(Feedback, Start);
        }
      }
    }
  }
}

// The table of processors: the gathers where they were measured faster, the scalar lanes on
// the family where they were measured slower and on every processor not measured.
TEST(WideBlocks, ChoiceRuleFollowsTheTable) {
  struct Case {
    const char* Vendor;
    uint32_t Family, Model;
    bool Pays;
  };
  const Case Cases[] = {
      {"AuthenticAMD", 0x19, 0x01, true},   // Zen 3
      {"AuthenticAMD", 0x19, 0x61, true},   // Zen 4
      {"AuthenticAMD", 0x17, 0x01, false},  // Zen 1
      {"AuthenticAMD", 0x17, 0x31, false},  // Zen 2
      {"AuthenticAMD", 0x15, 0x60, false},  // not measured
      {"GenuineIntel", 0x06, 0x55, false},  // not measured
      {"", 0, 0, false},
  };
  for (const Case& c : Cases) {
    detail::TCpuId Id;
    std::strncpy(Id.Vendor, c.Vendor, sizeof Id.Vendor - 1);
    Id.Family = c.Family;
    Id.Model = c.Model;
    Id.Detected = detail::cfAVX2;
    EXPECT_EQ(detail::GathersPayOn(Id), c.Pays) << c.Vendor << " " << c.Family;
  }
  // The features forced off turn the gathers off, and back on.
  const bool Chosen = detail::WideBlocksChosen();
  EXPECT_EQ(Chosen, MachineRunsAvx2() && detail::GathersPayOn(detail::CpuId()));
  {
    CpuFeaturesLimit Limit(~uint32_t{detail::cfAVX2});
    EXPECT_FALSE(detail::WideBlocksChosen());
  }
  EXPECT_EQ(detail::WideBlocksChosen(), Chosen);
}

}  // namespace
}  // namespace norvane
