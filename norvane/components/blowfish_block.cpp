/*
 * Takes one block at a time through sixteen unrolled rounds; each line updates one half from the
 * other, so nothing is swapped between rounds. Deciphering is the same walk with P read from the
 * far end. Key expansion runs the enciphering on the very tables it is rewriting, so its steps
 * depend on their order.
 */
#include "norvane/components/blowfish_block.h"

#include <cstring>

#include "norvane/components/blowfish_tables.h"

namespace norvane::detail {

namespace {

// F(x) = ((S1[a] + S2[b]) ^ S3[c]) + S4[d], a to d the bytes of x from the top down.
inline uint32_t F(const uint32_t S[4][256], uint32_t X) {
  // The sums wrap modulo 2^32, and mixing + with ^ makes the grouping significant.
  return ((S[0][X >> 24] + S[1][(X >> 16) & 0xFF]) ^ S[2][(X >> 8) & 0xFF]) + S[3][X & 0xFF];
}

}  // namespace

void BlowfishEncipher(const uint32_t P[18], const uint32_t S[4][256], uint32_t& Left,
                      uint32_t& Right) {
  uint32_t L = Left ^ P[0], R = Right;
  R ^= F(S, L) ^ P[1];
  L ^= F(S, R) ^ P[2];
  R ^= F(S, L) ^ P[3];
  L ^= F(S, R) ^ P[4];
  R ^= F(S, L) ^ P[5];
  L ^= F(S, R) ^ P[6];
  R ^= F(S, L) ^ P[7];
  L ^= F(S, R) ^ P[8];
  R ^= F(S, L) ^ P[9];
  L ^= F(S, R) ^ P[10];
  R ^= F(S, L) ^ P[11];
  L ^= F(S, R) ^ P[12];
  R ^= F(S, L) ^ P[13];
  L ^= F(S, R) ^ P[14];
  R ^= F(S, L) ^ P[15];
  L ^= F(S, R) ^ P[16];
  // The last round's halves leave swapped.
  Left = R ^ P[17];
  Right = L;
}

void BlowfishDecipher(const uint32_t P[18], const uint32_t S[4][256], uint32_t& Left,
                      uint32_t& Right) {
  // Left arrives as the enciphering's R ^ P[17], so here L holds its R and R its L, and the next
  // line undoes its last round.
  uint32_t L = Left ^ P[17], R = Right;
  R ^= F(S, L) ^ P[16];
  L ^= F(S, R) ^ P[15];
  R ^= F(S, L) ^ P[14];
  L ^= F(S, R) ^ P[13];
  R ^= F(S, L) ^ P[12];
  L ^= F(S, R) ^ P[11];
  R ^= F(S, L) ^ P[10];
  L ^= F(S, R) ^ P[9];
  R ^= F(S, L) ^ P[8];
  L ^= F(S, R) ^ P[7];
  R ^= F(S, L) ^ P[6];
  L ^= F(S, R) ^ P[5];
  R ^= F(S, L) ^ P[4];
  L ^= F(S, R) ^ P[3];
  R ^= F(S, L) ^ P[2];
  L ^= F(S, R) ^ P[1];
  Left = R ^ P[0];
  Right = L;
}

void BlowfishExpandKey(const uint8_t* Key, int32_t KeyBytes, uint32_t P[18], uint32_t S[4][256]) {
  std::memcpy(P, BlowfishInitialPArray, sizeof BlowfishInitialPArray);
  std::memcpy(S, BlowfishInitialSBoxes, sizeof BlowfishInitialSBoxes);
  int32_t k = 0;
  for (int i = 0; i < 18; ++i) {
    uint32_t Word = 0;
    for (int j = 0; j < 4; ++j) {
      Word = (Word << 8) | Key[k];
      // k carries over between words: a 3-byte key gives bytes 0, 1, 2, 0, then 1, 2, 0, 1.
      k = k + 1 == KeyBytes ? 0 : k + 1;
    }
    P[i] ^= Word;
  }
  // This block is never reset: each result is the next input, through both loops.
  uint32_t L = 0, R = 0;
  for (int i = 0; i < 18; i += 2) {
    BlowfishEncipher(P, S, L, R);
    P[i] = L;
    P[i + 1] = R;
  }
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 256; i += 2) {
      // Each call already reads the entries replaced so far, under the finished P-array.
      BlowfishEncipher(P, S, L, R);
      S[b][i] = L;
      S[b][i + 1] = R;
    }
  }
}

}  // namespace norvane::detail
