// The multi-block runs on the vector units (AVX2 gathers, where the processor has them)
// and forced to the scalar lanes, both against the reference cipher block by block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "norvane/core/data_block.h"
#include "norvane/core/vesk_cipher.h"

namespace norvane {
namespace {

// Reaches the protected multi-block entry points.
class WideCipher : public TVeskCipher {
 public:
  using TVeskCipher::DecipherBlocks;
  using TVeskCipher::EncipherBlocks;
};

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
  RecordProperty("wide", internal::HaveWideBlocks() ? "AVX2" : "none");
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
        WideCipher c;
        internal::ForceScalarBlocks(c, Scalar);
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

}  // namespace
}  // namespace norvane
