// The reference rounds of TVeskCipher: the straightforward code that the fast paths of
// vesk_cipher.cpp must match.
#include "norvane/core/reference.h"

namespace norvane::internal {

TDataBlock ReferenceDoRoundE(TVeskCipher& Cipher, const TDataBlock& Block) {
  const TSBoxes& S = *Cipher.SBoxes;
  const TSubKey& K = *Cipher.RoundKey;
  const uint16_t a = Block.Words[0], b = Block.Words[1], c = Block.Words[2], d = Block.Words[3];
  TDataBlock Out;
  // Words 1 and 3 of the result are c and a unchanged, so the deciphering round can recompute
  // every S-box value mixed in here.
  Out.Words[0] = S.XSBox(c, K.XOffset) ^ d ^ S.YSBox(a, K.YOffset);
  Out.Words[1] = c;
  Out.Words[2] = S.MODSBox(S.ISBox(a, K.Iterations) ^ b, static_cast<uint32_t>(K.Multiplier));
  Out.Words[3] = a;
  return Out;
}

// Undoes ReferenceDoRoundE under the same subkey, provided RoundKey's Multiplier already holds the
// inverse factor.
TDataBlock ReferenceDoRoundD(TVeskCipher& Cipher, const TDataBlock& Block) {
  const TSBoxes& S = *Cipher.SBoxes;
  const TSubKey& K = *Cipher.RoundKey;
  const uint16_t A = Block.Words[0], B = Block.Words[1], C = Block.Words[2], D = Block.Words[3];
  TDataBlock Out;
  Out.Words[0] = D;
  // The multiplication comes off before the ISBox value, the reverse of the enciphering order;
  // swapping them would not give back b.
  Out.Words[1] = S.MODSBox(C, static_cast<uint32_t>(K.Multiplier)) ^ S.ISBox(D, K.Iterations);
  Out.Words[2] = B;
  Out.Words[3] = S.YSBox(D, K.YOffset) ^ A ^ S.XSBox(B, K.XOffset);
  return Out;
}

TDataBlock ReferenceEncipher(TVeskCipher& Cipher, const TDataBlock& Block) {
  TDataBlock Work = Block;
  for (int r = 1; r <= 16; ++r) {
    Cipher.RoundKey->SetKey(Cipher.KeySchedule->SubKeys[r]);
    // SetKey must reload the subkey first each round, since this changes the multiplier in
    // RoundKey.
    Cipher.RoundKey->Multiplier += 1;
    Work = ReferenceDoRoundE(Cipher, Work);
  }
  return Work;
}

TDataBlock ReferenceDecipher(TVeskCipher& Cipher, const TDataBlock& Block) {
  TDataBlock Work = Block;
  for (int r = 16; r >= 1; --r) {
    Cipher.RoundKey->SetKey(Cipher.KeySchedule->SubKeys[r]);
    // The inverse is taken after adding one: a multiplier of 4 enciphers with 5 and deciphers with
    // 26215, as 5 * 26215 mod 65537 is 1.
    Cipher.RoundKey->Multiplier = Cipher.SBoxes->MODInverse(Cipher.RoundKey->Multiplier + 1);
    Work = ReferenceDoRoundD(Cipher, Work);
  }
  return Work;
}

}  // namespace norvane::internal
