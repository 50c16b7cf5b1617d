// The multi-block runs on every path the machine can run (the AVX2 gathers, the scalar
// lanes, the chained kernel) against the reference cipher, the frozen known answers on each,
// and forcing a path through the public call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "known_answers.h"
#include "norvane/core/data_block.h"
#include "norvane/core/reference.h"
#include "norvane/core/vesk_cipher.h"
#include "norvane/core/vesk_kernels.h"
#include "norvane/core/vesk_rounds.h"
#include "norvane/host/cpu_paths.h"
#include "norvane/host/kernel_choice.h"
#include "tests/support/hex.h"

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

// Makes the multi-block calls take the named path for the life of the object.
class ForcedPath {
 public:
  explicit ForcedPath(const char* Name) { EXPECT_TRUE(SetCpuPath(caVesk, Name)) << Name; }
  ~ForcedPath() { SetCpuPath(caVesk, nullptr); }
  ForcedPath(const ForcedPath&) = delete;
  ForcedPath& operator=(const ForcedPath&) = delete;
};

// The names of the paths this build and processor can run, the default first.
std::vector<std::string> RunnablePaths() {
  const detail::TKernelChoice& Choice = detail::VeskKernelChoice();
  std::vector<std::string> Names;
  for (size_t i = 0; i < Choice.Count(); ++i) {
    if (Choice.Runnable(i)) Names.push_back(Choice.Option(i).Name);
  }
  return Names;
}

bool MachineRunsGathers() {
  return RunnablePaths().size() > 1;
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

TEST(WideBlocks, EveryPathMatchesTheReference) {
  RecordProperty("vesk_path", CpuPath(caVesk));
  std::mt19937 Rng(2026);
  // Counts around one vector (8), the scalar lanes' groups (8 deciphering, 12 enciphering),
  // the group of vectors in flight (48) and the scalar rest.
  std::vector<size_t> Counts = {1,  7,  8,  9,  11, 12, 13, 15,  16,  23,  24,  25,
                                47, 48, 49, 55, 56, 57, 96, 100, 143, 191, 192, 200};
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
      for (const std::string& Name : RunnablePaths()) {
        SCOPED_TRACE(std::to_string(Count) + (Enciphering ? " enciphering, " : " deciphering, ") +
                     Name);
        ForcedPath Path(Name.c_str());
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

// Each vector path's table called directly wherever the processor runs it, whatever the
// first-use measurement chose: whole groups on the vectors, the rest on the scalar lanes.
TEST(WideBlocks, GathersMatchTheReferenceWhereverTheyRun) {
  if (!MachineRunsGathers()) GTEST_SKIP() << "no vector gathers in this build or on this machine";
  const detail::TKernelChoice& Choice = detail::VeskKernelChoice();
  std::mt19937 Rng(77);
  for (size_t o = 1; o < Choice.Count(); ++o) {
    if (!Choice.Runnable(o)) continue;
    SCOPED_TRACE(Choice.Option(o).Name);
    const auto& Gathers = *static_cast<const detail::TVeskKernels*>(Choice.Option(o).Table);
    for (int k = 0; k < 6; ++k) {
      std::string Key(6 + Rng() % 43, ' ');
      for (char& c : Key) c = static_cast<char>(Rng());
      TVeskCipher v;
      v.SetStringKey(Key);
      detail::TDecodedRound Rounds[16];
      ASSERT_TRUE(detail::DecodeRounds(v.KeySchedule->SubKeys + 1, *v.SBoxes, Rounds));
      // Around the groups of both widths (48 and 96 blocks).
      const size_t Count = detail::WideGroupBlocks * (1 + Rng() % 5) + Rng() % 9;
      std::vector<uint8_t> In(8 * Count);
      for (uint8_t& b : In) b = static_cast<uint8_t>(Rng());
      std::fill(In.begin(), In.begin() + 16, uint8_t{0xFF});  // the table's last cell
      for (const bool Enciphering : {true, false}) {
        const std::vector<uint8_t> Expected = Reference(Key, In, Enciphering);
        std::vector<uint8_t> Out(In.size() + 8, 0xEE);
        (Enciphering ? Gathers.EncipherBlocks : Gathers.DecipherBlocks)(Rounds, In.data(),
                                                                        Out.data(), Count);
        EXPECT_TRUE(std::equal(Expected.begin(), Expected.end(), Out.begin()));
        EXPECT_TRUE(std::all_of(Out.end() - 8, Out.end(), [](uint8_t b) { return b == 0xEE; }));
      }
    }
  }
}

// The frozen known answers once per path: the reference rounds, the single-block fast
// path, the multi-block calls as the machine chooses and on the scalar lanes, the gathers
// where the processor runs them, and the chained kernel (OFB over a zero block with the
// plain block as feedback gives its encipherment).
TEST(WideBlocks, KnownAnswersOnEveryPath) {
  for (const auto& k : test::kKnownKeys) {
    SCOPED_TRACE(k.Key);
    // Enough copies of the three blocks to fill every lane of the widest path.
    const size_t Count = 2 * detail::WideGroupBlocks + 3;
    std::vector<uint8_t> Plain(8 * Count), Cipher(8 * Count);
    for (size_t i = 0; i < Count; ++i) {
      StoreDataBlock(LoadDataBlock(test::FromHex(k.Blocks[i % 3][0]).data()), &Plain[8 * i]);
      StoreDataBlock(LoadDataBlock(test::FromHex(k.Blocks[i % 3][1]).data()), &Cipher[8 * i]);
    }
    for (const bool Reference : {false, true}) {
      for (const std::string& Name : RunnablePaths()) {
        SCOPED_TRACE(std::string(Reference ? "reference, " : "fast, ") + Name);
        ForcedPath Path(Name.c_str());
        WideCipher v;
        internal::UseReferencePaths(v, Reference);
        v.SetStringKey(k.Key);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(v.KeySchedule->SubKeys[i + 1], k.SubKeys[i]);
        for (const auto& Pair : k.Blocks) {
          const TDataBlock P = LoadDataBlock(test::FromHex(Pair[0]).data());
          const TDataBlock C = LoadDataBlock(test::FromHex(Pair[1]).data());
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
  }
}

// The chained kernel against the block-by-block steps of each mode on the reference
// cipher, over runs of several lengths, in place and from one buffer to another, on every
// path the machine can run.
TEST(WideBlocks, ChainedKernelMatchesBlockByBlock) {
  std::mt19937 Rng(4711);
  for (const std::string& Name : RunnablePaths()) {
    ForcedPath Path(Name.c_str());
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

// Forcing a path through the public call changes the table the multi-block calls take, a
// path this build or processor cannot run is refused, and the library's own choice comes
// back.
TEST(WideBlocks, ForcedPathsAreTakenAndReported) {
  const std::string Chosen = CpuPath(caVesk);
  RecordProperty("vesk_path", Chosen);
  detail::TKernelChoice& Choice = detail::VeskKernelChoice();
  for (size_t i = 0; i < Choice.Count(); ++i) {
    const detail::TKernelOption& O = Choice.Option(i);
    SCOPED_TRACE(O.Name);
    ASSERT_EQ(SetCpuPath(caVesk, O.Name), Choice.Runnable(i));
    if (!Choice.Runnable(i)) continue;
    EXPECT_STREQ(CpuPath(caVesk), O.Name);
    EXPECT_EQ(&detail::VeskKernels(), O.Table);
  }
  EXPECT_TRUE(SetCpuPath(caVesk, "scalar-lanes")) << "the portable path runs everywhere";
  EXPECT_FALSE(SetCpuPath(caVesk, "avx1024-gathers"));
  EXPECT_STREQ(CpuPath(caVesk), "scalar-lanes");
  EXPECT_TRUE(SetCpuPath(caVesk, nullptr));
  EXPECT_EQ(CpuPath(caVesk), Chosen);
  EXPECT_EQ(&detail::VeskKernels(), Choice.Option(Choice.StartChoice()).Table);
}

}  // namespace
}  // namespace norvane
