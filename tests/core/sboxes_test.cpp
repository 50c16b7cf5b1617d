/*
 * Pins the arithmetic of the substitution boxes to the shared table FMem and to multiplication
 * modulo 65537. The table lookups are compared with direct FMem or GetCell reads, and the modular
 * box with a plain 64-bit formula. MODInverse supplies the factor that undoes MODSBox, so the two
 * are tested together.
 */
#include "norvane/core/sboxes.h"

#include <gtest/gtest.h>

#include "norvane/host/exception.h"

namespace norvane {
namespace {

class SBoxes : public ::testing::Test {
 protected:
  TSBoxes S;
};

TEST_F(SBoxes, ISBoxLooksUpIterationsPlusOneTimes) {
  for (uint32_t v : {0u, 1u, 0x1234u, 0xFFFFu}) {
    uint16_t Expected = static_cast<uint16_t>(v);
    for (int n = 0; n <= 51; ++n) {
      // Expected advances one lookup per pass, so after pass n it has been through the table n + 1
      // times; n = 0 is one lookup and n = 51 is 52.
      Expected = FMem[Expected];
      ASSERT_EQ(S.ISBox(static_cast<uint16_t>(v), static_cast<int16_t>(n)), Expected)
          << v << " " << n;
    }
  }
}

TEST_F(SBoxes, ISBoxRefusesCountsOutside0To51) {
  for (int16_t n : {int16_t{-1}, int16_t{52}, int16_t{-32768}, int16_t{32767}}) {
    try {
      S.ISBox(7, n);
      ADD_FAILURE() << "accepted " << n;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Iteration S-Box works with [1->51] iterations ONLY.");
    }
  }
}

TEST_F(SBoxes, ShiftedBoxesMoveRowOrColumnAndWrap) {
  for (uint32_t v = 0; v < 65536; ++v) {
    const uint16_t w = static_cast<uint16_t>(v);
    ASSERT_EQ(S.XSBox(w, 0), FMem[v]);
    ASSERT_EQ(S.YSBox(w, 0), FMem[v]);
  }
  // The high byte is the row and the low byte the column: row 255 + 1 wraps to 0 while column 0x10
  // = 16 stays.
  EXPECT_EQ(S.XSBox(0xFF10, 1), S.GetCell(0, 16));
  EXPECT_EQ(S.YSBox(0x10FF, 1), S.GetCell(16, 0));
  EXPECT_EQ(S.XSBox(0xFA05, 10), S.GetCell(4, 5));  // row 250 moved by 10 is row 4
  EXPECT_EQ(S.YSBox(0x05FA, 10), S.GetCell(5, 4));
  EXPECT_EQ(S.XSBox(0x0102, 255), S.GetCell(0, 2));
}

TEST_F(SBoxes, InversesFollowTheirRule) {
  EXPECT_EQ(S.Inverses[0], 0);
  EXPECT_EQ(S.MODInverse(0), 0);
  EXPECT_EQ(S.MODInverse(1), 1);
  // 2 * 32769 = 65538, which leaves 1 modulo 65537.
  EXPECT_EQ(S.MODInverse(2), 32769);
  for (int32_t i = 1; i <= 64; ++i) {
    const int32_t Inv = S.MODInverse(i);
    EXPECT_GE(Inv, 1);
    EXPECT_LE(Inv, 65536);
    EXPECT_EQ(int64_t{Inv} * i % 65537, 1) << i;
  }
  EXPECT_EQ(S.MODInverse(65), 0);
  EXPECT_EQ(S.MODInverse(-1), 0);
}

TEST_F(SBoxes, MODSBoxExamples) {
  // (65535 + 1) * 2 = 131072 leaves 65535 modulo 65537, and taking 1 off gives 65534.
  EXPECT_EQ(S.MODSBox(65535, 2), 65534);
  for (uint32_t m = 1; m <= 64; ++m) EXPECT_EQ(S.MODSBox(0, m), m - 1);
  for (uint32_t v : {0u, 1u, 300u, 65535u}) {
    EXPECT_EQ(S.MODSBox(static_cast<uint16_t>(v), 1), v);
    // Factor 0 makes the product 0, and 0 - 1 wraps to 65535 in 16 bits.
    EXPECT_EQ(S.MODSBox(static_cast<uint16_t>(v), 0), 65535);
  }
}

// Exact for every value, every factor 1 to 64 and every inverse, and undone by the inverse.
TEST_F(SBoxes, MODSBoxIsExactAndInvertibleForEveryFactor) {
  for (uint32_t m = 1; m <= 64; ++m) {
    const uint32_t Inv = static_cast<uint32_t>(S.MODInverse(static_cast<int32_t>(m)));
    for (uint32_t v = 0; v < 65536; ++v) {
      const uint16_t w = static_cast<uint16_t>(v);
      const uint16_t e = S.MODSBox(w, m);
      // v + 1 runs from 1 to 65536, the non-zero residues of the prime 65537, so the product is
      // never 0 and the result fits 16 bits after the 1 is taken off.
      ASSERT_EQ(e, ((v + 1) * uint64_t{m} % 65537) - 1) << v << " " << m;
      ASSERT_EQ(S.MODSBox(w, Inv), ((v + 1) * uint64_t{Inv} % 65537) - 1) << v << " " << Inv;
      ASSERT_EQ(S.MODSBox(e, Inv), w) << v << " " << m;
    }
  }
}

TEST_F(SBoxes, MODSBoxFollowsSigned32BitStepsForOtherFactors) {
  // (65535 + 1) * 32768 = 2^31 reads as the smallest 32-bit number, whose negation stays
  // negative: R = 65537 - (-2^31 rem 65537) = 65537 + 32769, low 16 bits 32770.
  EXPECT_EQ(S.MODSBox(65535, 32768), 32770);
  // (1 + 1) * 0xFFFFFFFF = -2 in 32 bits: R = 65537 - 2.
  EXPECT_EQ(S.MODSBox(1, 0xFFFFFFFFu), 65535);
}

}  // namespace
}  // namespace norvane
