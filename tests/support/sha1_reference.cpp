/*
 * Hashes one 64-byte block into a five-word chaining value: the block is expanded to 80 words, 80
 * steps mix these into working copies of the chain, and the copies are added back at the end.
 */
#include "tests/support/sha1_reference.h"

#include <bit>

#include "norvane/host/byte_order.h"

namespace norvane::test {

void Sha1CompressReference(uint32_t ChainWords[5], const uint8_t Block[64]) {
  uint32_t W[80];
  for (int t = 0; t < 16; ++t) W[t] = detail::Load32BE(Block + 4 * t);
  for (int t = 16; t < 80; ++t) W[t] = std::rotl(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);

  uint32_t A = ChainWords[0], B = ChainWords[1], C = ChainWords[2], D = ChainWords[3],
           E = ChainWords[4];
  // Temp is taken from the old A and E first, and the shifts then run from E down to B, so each
  // word is read before it is overwritten.
  const auto Step = [&](uint32_t F, uint32_t K, uint32_t Wt) {
    const uint32_t Temp = std::rotl(A, 5) + F + E + K + Wt;
    E = D;
    D = C;
    C = std::rotl(B, 30);
    B = A;
    A = Temp;
  };
  for (int t = 0; t < 20; ++t) Step((B & C) | (~B & D), 0x5A827999u, W[t]);
  for (int t = 20; t < 40; ++t) Step(B ^ C ^ D, 0x6ED9EBA1u, W[t]);
  for (int t = 40; t < 60; ++t) Step((B & C) | (B & D) | (C & D), 0x8F1BBCDCu, W[t]);
  for (int t = 60; t < 80; ++t) Step(B ^ C ^ D, 0xCA62C1D6u, W[t]);

  ChainWords[0] += A;
  ChainWords[1] += B;
  ChainWords[2] += C;
  ChainWords[3] += D;
  ChainWords[4] += E;
}

}  // namespace norvane::test
