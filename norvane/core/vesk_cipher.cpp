#include "norvane/core/vesk_cipher.h"

#include "norvane/host/exception.h"

namespace norvane {

TDataBlock XorData(const TDataBlock& A, const TDataBlock& B) {
  TDataBlock Result;
  for (int i = 0; i < 4; ++i) Result.Words[i] = A.Words[i] ^ B.Words[i];
  return Result;
}

TVeskCipher::TVeskCipher() {
  SBoxes = std::make_unique<TSBoxes>();
  KeySchedule = std::make_unique<TKeySchedule>(SBoxes.get());
  RoundKey = std::make_unique<TSubKey>(0);
}

TVeskCipher::~TVeskCipher() {
  RoundKey.reset();
  KeySchedule.reset();
  SBoxes.reset();
}

void TVeskCipher::SetStringKey(const std::string& Key) {
  if (Key.size() < 6) {
    throw Exception("WARNING!: Zavidiz Cypher requires a key of at least six characters.");
  }
  // A schedule cut short would leave a half-computed key that later calls would encipher
  // under silently; refuse it instead.
  if (!KeySchedule->ComputeSubKeysOf(Key)) throw Exception("Could not build SubKeys.");
}

TDataBlock TVeskCipher::DoRoundE(const TDataBlock& Block) {
  const TSBoxes& S = *SBoxes;
  const TSubKey& K = *RoundKey;
  const uint16_t a = Block.Words[0], b = Block.Words[1], c = Block.Words[2], d = Block.Words[3];
  TDataBlock Out;
  Out.Words[0] = S.XSBox(c, K.XOffset) ^ d ^ S.YSBox(a, K.YOffset);
  Out.Words[1] = c;
  Out.Words[2] = S.MODSBox(S.ISBox(a, K.Iterations) ^ b, static_cast<uint32_t>(K.Multiplier));
  Out.Words[3] = a;
  return Out;
}

TDataBlock TVeskCipher::DoRoundD(const TDataBlock& Block) {
  const TSBoxes& S = *SBoxes;
  const TSubKey& K = *RoundKey;
  const uint16_t A = Block.Words[0], B = Block.Words[1], C = Block.Words[2], D = Block.Words[3];
  TDataBlock Out;
  Out.Words[0] = D;
  Out.Words[1] = S.MODSBox(C, static_cast<uint32_t>(K.Multiplier)) ^ S.ISBox(D, K.Iterations);
  Out.Words[2] = B;
  Out.Words[3] = S.YSBox(D, K.YOffset) ^ A ^ S.XSBox(B, K.XOffset);
  return Out;
}

TDataBlock TVeskCipher::Encipher(const TDataBlock& Block) {
  TDataBlock Work = Block;
  for (int r = 1; r <= 16; ++r) {
    RoundKey->SetKey(KeySchedule->SubKeys[r]);
    RoundKey->Multiplier += 1;
    Work = DoRoundE(Work);
  }
  return Work;
}

TDataBlock TVeskCipher::Decipher(const TDataBlock& Block) {
  TDataBlock Work = Block;
  for (int r = 16; r >= 1; --r) {
    RoundKey->SetKey(KeySchedule->SubKeys[r]);
    RoundKey->Multiplier = SBoxes->MODInverse(RoundKey->Multiplier + 1);
    Work = DoRoundD(Work);
  }
  return Work;
}

}  // namespace norvane
