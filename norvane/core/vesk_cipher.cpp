#include "norvane/core/vesk_cipher.h"

#include <cstring>

#include "norvane/core/fast_sboxes.h"
#include "norvane/core/reference.h"
#include "norvane/core/vesk_wide.h"
#include "norvane/host/exception.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

namespace {

using detail::TDecodedRound;

// Blocks kept in flight at once by EncipherBlocks and DecipherBlocks. Each round's S-box
// reads depend on the round before, so one block leaves the load units mostly idle;
// independent blocks fill the gaps.
constexpr size_t kLanes = 8;

// The words of a block are held in 32-bit variables (values below 65536) to spare the
// zero extensions. A round moves two words on unchanged and renames the other two, so the
// rounds below update two words in place and the caller passes the words in the order of
// the next round's roles instead of moving them: after an enciphering round, words
// (a, b, c, d) play the roles (d, c, b, a).

// One enciphering round on N blocks side by side: d := XSBox(c) ^ d ^ YSBox(a) and
// b := MODSBox(ISBox(a) ^ b).
template <size_t N>
inline void EncipherRound(const TDecodedRound& k, const uint32_t* a, uint32_t* b, const uint32_t* c,
                          uint32_t* d) {
  uint32_t t[N];
  for (size_t j = 0; j < N; ++j) t[j] = FMem[a[j]];
  for (unsigned n = k.Iterations; n != 0; --n) {
    for (size_t j = 0; j < N; ++j) t[j] = FMem[t[j]];
  }
  for (size_t j = 0; j < N; ++j) {
    d[j] ^= uint32_t{FMem[(c[j] + k.RowShift) & 0xFFFFu]} ^
            FMem[(a[j] & 0xFF00u) | ((a[j] + k.YOffset) & 0xFFu)];
    b[j] = detail::MulMod65537(static_cast<uint16_t>(t[j] ^ b[j]), k.Factor);
  }
}

// One deciphering round: a := YSBox(d) ^ a ^ XSBox(b) and c := MODSBox(c) ^ ISBox(d),
// after which (a, b, c, d) play the roles (d, c, b, a) as well.
template <size_t N>
inline void DecipherRound(const TDecodedRound& k, uint32_t* a, const uint32_t* b, uint32_t* c,
                          const uint32_t* d) {
  uint32_t t[N];
  for (size_t j = 0; j < N; ++j) t[j] = FMem[d[j]];
  for (unsigned n = k.Iterations; n != 0; --n) {
    for (size_t j = 0; j < N; ++j) t[j] = FMem[t[j]];
  }
  for (size_t j = 0; j < N; ++j) {
    a[j] ^= uint32_t{FMem[(d[j] & 0xFF00u) | ((d[j] + k.YOffset) & 0xFFu)]} ^
            FMem[(b[j] + k.RowShift) & 0xFFFFu];
    c[j] = detail::MulMod65537(static_cast<uint16_t>(c[j]), k.InverseFactor) ^ t[j];
  }
}

// Sixteen enciphering rounds on N blocks; a, b, c, d hold words 0 to 3 and hold them again
// after an even number of rounds.
template <size_t N>
inline void EncipherLanes(const TDecodedRound* Rounds, uint32_t* a, uint32_t* b, uint32_t* c,
                          uint32_t* d) {
  for (int r = 0; r < 16; r += 2) {
    EncipherRound<N>(Rounds[r], a, b, c, d);
    EncipherRound<N>(Rounds[r + 1], d, c, b, a);
  }
}

// The sixteen mirror rounds, round 16 first.
template <size_t N>
inline void DecipherLanes(const TDecodedRound* Rounds, uint32_t* a, uint32_t* b, uint32_t* c,
                          uint32_t* d) {
  for (int r = 15; r >= 0; r -= 2) {
    DecipherRound<N>(Rounds[r], a, b, c, d);
    DecipherRound<N>(Rounds[r - 1], d, c, b, a);
  }
}

template <size_t N, bool Enciphering>
inline void CipherLanes(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out) {
  uint32_t a[N], b[N], c[N], d[N];
  for (size_t j = 0; j < N; ++j) {
    const uint8_t* p = In + 8 * j;
    a[j] = detail::Load16LE(p);
    b[j] = detail::Load16LE(p + 2);
    c[j] = detail::Load16LE(p + 4);
    d[j] = detail::Load16LE(p + 6);
  }
  if (Enciphering) {
    EncipherLanes<N>(Rounds, a, b, c, d);
  } else {
    DecipherLanes<N>(Rounds, a, b, c, d);
  }
  for (size_t j = 0; j < N; ++j) {
    uint8_t* p = Out + 8 * j;
    detail::Store16LE(p, static_cast<uint16_t>(a[j]));
    detail::Store16LE(p + 2, static_cast<uint16_t>(b[j]));
    detail::Store16LE(p + 4, static_cast<uint16_t>(c[j]));
    detail::Store16LE(p + 6, static_cast<uint16_t>(d[j]));
  }
}

template <bool Enciphering>
void CipherRun(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count) {
  size_t i = 0;
  for (; i + kLanes <= Count; i += kLanes) {
    CipherLanes<kLanes, Enciphering>(Rounds, In + 8 * i, Out + 8 * i);
  }
  for (; i + 2 <= Count; i += 2) CipherLanes<2, Enciphering>(Rounds, In + 8 * i, Out + 8 * i);
  if (i < Count) CipherLanes<1, Enciphering>(Rounds, In + 8 * i, Out + 8 * i);
}

}  // namespace

TDataBlock XorData(const TDataBlock& A, const TDataBlock& B) {
  TDataBlock Result;
  for (int i = 0; i < 4; ++i) Result.Words[i] = A.Words[i] ^ B.Words[i];
  return Result;
}

namespace internal {
void UseReferencePaths(TVeskCipher& Cipher, bool On) {
  Cipher.FReference = On;
  UseReferencePaths(*Cipher.KeySchedule, On);
}

void ForceScalarBlocks(TVeskCipher& Cipher, bool On) {
  Cipher.FScalarBlocks = On;
}

bool HaveWideBlocks() {
  return detail::HaveWideBlocks();
}
}  // namespace internal

TVeskCipher::TVeskCipher() {
  SBoxes = std::make_unique<TSBoxes>();
  KeySchedule = std::make_unique<TKeySchedule>(SBoxes.get());
  RoundKey = std::make_unique<TSubKey>(0);
}

TVeskCipher::~TVeskCipher() {
  // The decoded subkeys are key material.
  detail::SecureWipe(FRounds, sizeof FRounds, 0);
  detail::SecureWipe(FRaw, sizeof FRaw, 0);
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

bool TVeskCipher::Decoded() {
  const int32_t* SubKeys = KeySchedule->SubKeys + 1;
  if (FHaveRounds && std::memcmp(FRaw, SubKeys, sizeof FRaw) == 0) return FFastRounds;
  bool Fast = true;
  for (int r = 0; r < 16; ++r) {
    // The fields exactly as TSubKey::SetKey splits them, whatever a caller stored.
    TSubKey k;
    k.SetKey(SubKeys[r]);
    const int32_t Factor = k.Multiplier + 1;
    const int32_t Inverse = SBoxes->MODInverse(Factor);
    TDecodedRound& d = FRounds[r];
    d.RowShift = static_cast<uint16_t>(k.XOffset << 8);
    d.YOffset = k.YOffset;
    d.Iterations = k.Iterations;
    d.Factor = static_cast<uint32_t>(Factor);
    d.InverseFactor = static_cast<uint32_t>(Inverse);
    // Factor is 1 to 64; Inverse is the table's entry, which the fast multiplication takes
    // only while it is the true inverse.
    Fast = Fast && detail::IsPlainFactor(d.Factor) &&
           detail::IsInverseFactor(d.InverseFactor, d.Factor);
  }
  std::memcpy(FRaw, SubKeys, sizeof FRaw);
  FHaveRounds = true;
  FFastRounds = Fast;
  return Fast;
}

void TVeskCipher::LoadLastRoundKey(bool Enciphering) {
  // What the last of the sixteen reference rounds leaves in RoundKey.
  const int Last = Enciphering ? 16 : 1;
  RoundKey->SetKey(KeySchedule->SubKeys[Last]);
  RoundKey->Multiplier =
      Enciphering ? RoundKey->Multiplier + 1 : SBoxes->MODInverse(RoundKey->Multiplier + 1);
}

TDataBlock TVeskCipher::DoRoundE(const TDataBlock& Block) {
  const TSubKey& K = *RoundKey;
  const uint32_t Factor = static_cast<uint32_t>(K.Multiplier);
  // A count or factor that the cipher never produces (a caller may store any) goes the
  // reference way, with its checks and its signed steps.
  if (FReference || K.Iterations > 3 || !detail::IsPlainFactor(Factor)) {
    return internal::ReferenceDoRoundE(*this, Block);
  }
  const uint16_t a = Block.Words[0], b = Block.Words[1], c = Block.Words[2], d = Block.Words[3];
  TDataBlock Out;
  Out.Words[0] = static_cast<uint16_t>(detail::FastXSBox(c, static_cast<uint16_t>(K.XOffset << 8)) ^
                                       d ^ detail::FastYSBox(a, K.YOffset));
  Out.Words[1] = c;
  Out.Words[2] =
      detail::MulMod65537(static_cast<uint16_t>(detail::FastISBox(a, K.Iterations) ^ b), Factor);
  Out.Words[3] = a;
  return Out;
}

TDataBlock TVeskCipher::DoRoundD(const TDataBlock& Block) {
  const TSubKey& K = *RoundKey;
  const uint32_t Factor = static_cast<uint32_t>(K.Multiplier);
  if (FReference || K.Iterations > 3 || !detail::IsPlainFactor(Factor)) {
    return internal::ReferenceDoRoundD(*this, Block);
  }
  const uint16_t A = Block.Words[0], B = Block.Words[1], C = Block.Words[2], D = Block.Words[3];
  TDataBlock Out;
  Out.Words[0] = D;
  Out.Words[1] =
      static_cast<uint16_t>(detail::MulMod65537(C, Factor) ^ detail::FastISBox(D, K.Iterations));
  Out.Words[2] = B;
  Out.Words[3] = static_cast<uint16_t>(detail::FastYSBox(D, K.YOffset) ^ A ^
                                       detail::FastXSBox(B, static_cast<uint16_t>(K.XOffset << 8)));
  return Out;
}

TDataBlock TVeskCipher::Encipher(const TDataBlock& Block) {
  if (FReference || !Decoded()) return internal::ReferenceEncipher(*this, Block);
  uint32_t a = Block.Words[0], b = Block.Words[1], c = Block.Words[2], d = Block.Words[3];
  EncipherLanes<1>(FRounds, &a, &b, &c, &d);
  LoadLastRoundKey(true);
  return TDataBlock{{static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
                     static_cast<uint16_t>(d)}};
}

TDataBlock TVeskCipher::Decipher(const TDataBlock& Block) {
  if (FReference || !Decoded()) return internal::ReferenceDecipher(*this, Block);
  uint32_t a = Block.Words[0], b = Block.Words[1], c = Block.Words[2], d = Block.Words[3];
  DecipherLanes<1>(FRounds, &a, &b, &c, &d);
  LoadLastRoundKey(false);
  return TDataBlock{{static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
                     static_cast<uint16_t>(d)}};
}

void TVeskCipher::EncipherBlocks(const uint8_t* In, uint8_t* Out, size_t Count) {
  if (Count == 0) return;
  if (FReference || !Decoded()) {
    for (size_t i = 0; i < Count; ++i) {
      StoreDataBlock(internal::ReferenceEncipher(*this, LoadDataBlock(In + 8 * i)), Out + 8 * i);
    }
    return;
  }
  // The bulk on the vector units where there are any, the rest in the scalar lanes.
  const size_t Wide = FScalarBlocks ? 0 : detail::WideCipherBlocks(FRounds, In, Out, Count, true);
  CipherRun<true>(FRounds, In + 8 * Wide, Out + 8 * Wide, Count - Wide);
  LoadLastRoundKey(true);
}

void TVeskCipher::DecipherBlocks(const uint8_t* In, uint8_t* Out, size_t Count) {
  if (Count == 0) return;
  if (FReference || !Decoded()) {
    for (size_t i = 0; i < Count; ++i) {
      StoreDataBlock(internal::ReferenceDecipher(*this, LoadDataBlock(In + 8 * i)), Out + 8 * i);
    }
    return;
  }
  // The bulk on the vector units where there are any, the rest in the scalar lanes.
  const size_t Wide = FScalarBlocks ? 0 : detail::WideCipherBlocks(FRounds, In, Out, Count, false);
  CipherRun<false>(FRounds, In + 8 * Wide, Out + 8 * Wide, Count - Wide);
  LoadLastRoundKey(false);
}

}  // namespace norvane
