/*
 * Checks the bit rotations against a table of worked values and the block XOR against bytes
 * computed in the test. The rotations are also run forth and back over counts on both sides of
 * zero, and the XOR is tried with empty and negative sizes and with the output laid over either
 * input.
 */
#include "norvane/components/bit_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace norvane {
namespace {

struct RotCase {
  uint32_t X;
  int32_t Count;
  uint16_t L16, R16;  // of the low 16 bits of X
  uint32_t L32, R32;
};

// The count is taken modulo the width. For 17, the 16-bit rotations move by 1 (0x5678 becomes
// 0xACF0 to the left) while the 32-bit ones move by 17.
TEST(BitHelpersTest, RotationsUseTheLowBitsOfTheCount) {
  const RotCase Cases[] = {
      {0x12345678u, 0, 0x5678, 0x5678, 0x12345678u, 0x12345678u},
      {0x12345678u, 4, 0x6785, 0x8567, 0x23456781u, 0x81234567u},
      {0x12345678u, 16, 0x5678, 0x5678, 0x56781234u, 0x56781234u},
      {0x12345678u, 17, 0xACF0, 0x2B3C, 0xACF02468u, 0x2B3C091Au},
      {0x12345678u, 32, 0x5678, 0x5678, 0x12345678u, 0x12345678u},
      {0x80000001u, 1, 0x0002, 0x8000, 0x00000003u, 0xC0000000u},
      {0x80000001u, -1, 0x8000, 0x0002, 0xC0000000u, 0x00000003u},
      {0x80000001u, 33, 0x0002, 0x8000, 0x00000003u, 0xC0000000u},
  };
  for (const RotCase& C : Cases) {
    SCOPED_TRACE(C.Count);
    const uint16_t X16 = static_cast<uint16_t>(C.X);
    EXPECT_EQ(LRot16(X16, C.Count), C.L16);
    EXPECT_EQ(RRot16(X16, C.Count), C.R16);
    EXPECT_EQ(LRot32(C.X, C.Count), C.L32);
    EXPECT_EQ(RRot32(C.X, C.Count), C.R32);
  }
  // Left by -1 is right by 1; every rotation is undone by the opposite one.
  EXPECT_EQ(LRot16(0xBEEF, -1), RRot16(0xBEEF, 1));
  // The range passes both widths in both directions, so whole turns and negative counts are
  // included.
  for (int32_t n = -40; n <= 40; ++n) {
    EXPECT_EQ(RRot16(LRot16(0xBEEF, n), n), 0xBEEF);
    EXPECT_EQ(RRot32(LRot32(0xDEADBEEFu, n), n), 0xDEADBEEFu);
  }
}

TEST(BitHelpersTest, XorBlockWritesExactlySizeBytesAndWorksInPlace) {
  const std::vector<uint8_t> A = {0x00, 0xFF, 0x55, 0xAA, 0x12, 0x34};
  const std::vector<uint8_t> B = {0xFF, 0xFF, 0xAA, 0xAA, 0x21, 0x43};
  for (int32_t Size : {-5, 0, 1, 4, 6}) {
    SCOPED_TRACE(Size);
    std::vector<uint8_t> Dest(6, 0x77);
    XorBlock(A.data(), B.data(), Dest.data(), Size);
    for (int32_t i = 0; i < 6; ++i) {
      // Bytes from Size on must keep their fill; a negative size writes none.
      EXPECT_EQ(Dest[i], i < Size ? (A[i] ^ B[i]) : 0x77) << i;
    }
  }
  std::vector<uint8_t> InPlace = A;
  XorBlock(InPlace.data(), B.data(), InPlace.data(), 6);
  // The first call writes over its first operand, this one over its second. A ^ (A ^ B) gives B
  // back.
  XorBlock(A.data(), InPlace.data(), InPlace.data(), 6);
  EXPECT_EQ(InPlace, B);
}

}  // namespace
}  // namespace norvane
