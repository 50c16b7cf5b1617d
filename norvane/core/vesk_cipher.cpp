/*
 * Runs a 64-bit block cipher under a text key, one block at a time, over independent blocks or as
 * a feedback chain. SetStringKey fills the key schedule; each later block call asks FastRounds for
 * a decoded copy of those subkeys, and a null answer sends the work to the slower reference
 * functions. Both paths must give identical blocks and leave the same subkey in RoundKey, which is
 * why the fast ones finish with LoadLastRoundKey. RoundKey and the decoded copy are changed even
 * by enciphering calls, so one object must not be used by two threads at once.
 */
#include "norvane/core/vesk_cipher.h"

#include <cstring>

#include "norvane/core/fast_sboxes.h"
#include "norvane/core/key_checks.h"
#include "norvane/core/reference.h"
#include "norvane/core/vesk_lanes.h"
#include "norvane/core/vesk_rounds.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/exception.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

namespace {

using detail::DecipherLanes;
using detail::EncipherLanes;
using detail::TDecodedRound;

}  // namespace

// The library's internal units reach a cipher's cached state through this.
struct TVeskCipherInternals {
  static TVeskCipher::TFastState& State(TVeskCipher& Cipher) { return *Cipher.FFast; }
};

namespace internal {
void UseReferencePaths(TVeskCipher& Cipher, bool On) {
  TVeskCipherInternals::State(Cipher).Reference = On;
}
}  // namespace internal

TVeskCipher::TFastState::~TFastState() {
  Forget();
}

// Raw is wiped along with Rounds because it holds the subkeys themselves. Clearing Have makes the
// next FastRounds decode again; Reference is left as it was, so a path chosen by UseReferencePaths
// outlives a change of key.
void TVeskCipher::TFastState::Forget() {
  detail::SecureWipe(Rounds, sizeof Rounds, 0);
  detail::SecureWipe(Raw, sizeof Raw, 0);
  Have = false;
  Fast = false;
}

TVeskCipher::TVeskCipher() {
  SBoxes = std::make_unique<TSBoxes>();
  // The schedule is handed a bare pointer to the boxes, so they must exist first.
  KeySchedule = std::make_unique<TKeySchedule>(SBoxes.get());
  RoundKey = std::make_unique<TSubKey>(0);
  FFast = std::make_unique<TFastState>();
}

TVeskCipher::~TVeskCipher() {
  FFast.reset();  // wipes the decoded subkeys
  // Left to the implicit destruction, which goes against declaration order, SBoxes would be freed
  // before the schedule that is bound to it; the explicit resets keep it alive longer.
  RoundKey.reset();
  KeySchedule.reset();
  SBoxes.reset();
}

namespace detail {
void CheckCipherKey(const TVeskCipher& Cipher, const std::string& Key) {
  if (Key.size() < 6) {
    throw Exception("WARNING!: Zavidiz Cypher requires a key of at least six characters.");
  }
  CheckScheduleKey(*Cipher.KeySchedule, Key);
}
}  // namespace detail

void TVeskCipher::SetStringKey(const std::string& Key) {
  // Both length checks come before ComputeSubKeysOf, so a key they refuse leaves the subkeys in
  // force untouched.
  detail::CheckCipherKey(*this, Key);
  // A schedule cut short would leave a half-computed key that later calls would encipher
  // under silently; refuse it instead.
  if (!KeySchedule->ComputeSubKeysOf(Key)) throw Exception("Could not build SubKeys.");
}

const TVeskCipher::TFastState* TVeskCipher::FastRounds() {
  TFastState& S = *FFast;
  if (S.Reference) return nullptr;
  // Entry 0 is skipped: the rounds use subkeys 1 to 16, so Rounds[0] belongs to SubKeys[1].
  const int32_t* SubKeys = KeySchedule->SubKeys + 1;
  // Comparing the contents, not a flag set by SetStringKey, also catches subkeys written straight
  // into the schedule.
  if (!S.Have || std::memcmp(S.Raw, SubKeys, sizeof S.Raw) != 0) {
    // The subkeys decoded before are replaced: wipe them first.
    S.Forget();
    S.Fast = detail::DecodeRounds(SubKeys, *SBoxes, S.Rounds);
    std::memcpy(S.Raw, SubKeys, sizeof S.Raw);
    // Set even when DecodeRounds returned false: the refusal is remembered too, and the same
    // subkeys go to the reference path without another decoding.
    S.Have = true;
  }
  return S.Fast ? &S : nullptr;
}

void TVeskCipher::LoadLastRoundKey(bool Enciphering) {
  // What the last of the sixteen reference rounds leaves in RoundKey.
  const int Last = Enciphering ? 16 : 1;
  // Deciphering takes the subkeys from 16 down to 1, so its last is number 1. SetKey must come
  // first, as the next statement adjusts the Multiplier it loads: a Multiplier of 4 becomes 5 when
  // enciphering, and 26215 when deciphering, since 5 * 26215 = 131075 = 2 * 65537 + 1.
  RoundKey->SetKey(KeySchedule->SubKeys[Last]);
  RoundKey->Multiplier =
      Enciphering ? RoundKey->Multiplier + 1 : SBoxes->MODInverse(RoundKey->Multiplier + 1);
}

TDataBlock TVeskCipher::DoRoundE(const TDataBlock& Block) {
  const TSubKey& K = *RoundKey;
  const uint32_t Factor = static_cast<uint32_t>(K.Multiplier);
  // A count or factor that the cipher never produces (a caller may store any) goes the
  // reference way, with its checks and its signed steps.
  if (FFast->Reference || K.Iterations > 3 || !detail::IsPlainFactor(Factor)) {
    return internal::ReferenceDoRoundE(*this, Block);
  }
  const uint16_t a = Block.Words[0], b = Block.Words[1], c = Block.Words[2], d = Block.Words[3];
  TDataBlock Out;
  // The shift puts XOffset in the row byte: 17 becomes 0x1100. YOffset moves the column byte
  // instead.
  Out.Words[0] = static_cast<uint16_t>(detail::FastXSBox(c, static_cast<uint16_t>(K.XOffset << 8)) ^
                                       d ^ detail::FastYSBox(a, K.YOffset));
  // c and a pass through unchanged but trade places, so the output reads (new d, c, new b, a).
  // DoRoundD relies on finding them there to recompute the same S-box values.
  Out.Words[1] = c;
  Out.Words[2] =
      detail::MulMod65537(static_cast<uint16_t>(detail::FastISBox(a, K.Iterations) ^ b), Factor);
  Out.Words[3] = a;
  return Out;
}

TDataBlock TVeskCipher::DoRoundD(const TDataBlock& Block) {
  const TSubKey& K = *RoundKey;
  const uint32_t Factor = static_cast<uint32_t>(K.Multiplier);
  if (FFast->Reference || K.Iterations > 3 || !detail::IsPlainFactor(Factor)) {
    return internal::ReferenceDoRoundD(*this, Block);
  }
  const uint16_t A = Block.Words[0], B = Block.Words[1], C = Block.Words[2], D = Block.Words[3];
  TDataBlock Out;
  Out.Words[0] = D;
  // Undoes the b step in reverse order: first the multiplication, by the inverse factor, then the
  // xor with the ISBox value of a, which arrives here as D.
  Out.Words[1] =
      static_cast<uint16_t>(detail::MulMod65537(C, Factor) ^ detail::FastISBox(D, K.Iterations));
  Out.Words[2] = B;
  // The same two S-box values as in DoRoundE, from a (now D) and c (now B), cancel out of A and
  // leave the old d.
  Out.Words[3] = static_cast<uint16_t>(detail::FastYSBox(D, K.YOffset) ^ A ^
                                       detail::FastXSBox(B, static_cast<uint16_t>(K.XOffset << 8)));
  return Out;
}

TDataBlock TVeskCipher::Encipher(const TDataBlock& Block) {
  const TFastState* S = FastRounds();
  if (!S) return internal::ReferenceEncipher(*this, Block);
  uint32_t a = Block.Words[0], b = Block.Words[1], c = Block.Words[2], d = Block.Words[3];
  EncipherLanes<1>(S->Rounds, &a, &b, &c, &d);
  // The lanes read only S->Rounds, so RoundKey has to be brought up to date separately.
  LoadLastRoundKey(true);
  return TDataBlock{{static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
                     static_cast<uint16_t>(d)}};
}

TDataBlock TVeskCipher::Decipher(const TDataBlock& Block) {
  const TFastState* S = FastRounds();
  if (!S) return internal::ReferenceDecipher(*this, Block);
  uint32_t a = Block.Words[0], b = Block.Words[1], c = Block.Words[2], d = Block.Words[3];
  DecipherLanes<1>(S->Rounds, &a, &b, &c, &d);
  LoadLastRoundKey(false);
  return TDataBlock{{static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c),
                     static_cast<uint16_t>(d)}};
}

void TVeskCipher::EncipherBlocks(const uint8_t* In, uint8_t* Out, size_t Count) {
  if (Count == 0) return;
  const TFastState* S = FastRounds();
  if (!S) {
    for (size_t i = 0; i < Count; ++i) {
      // Each block is loaded whole before its result is stored at the same offset, which lets Out
      // be In.
      StoreDataBlock(internal::ReferenceEncipher(*this, LoadDataBlock(In + 8 * i)), Out + 8 * i);
    }
    return;
  }
  detail::VeskKernels().EncipherBlocks(S->Rounds, In, Out, Count);
  // Once after the whole run is enough, since every block ends on the same subkey.
  LoadLastRoundKey(true);
}

void TVeskCipher::DecipherBlocks(const uint8_t* In, uint8_t* Out, size_t Count) {
  if (Count == 0) return;
  const TFastState* S = FastRounds();
  if (!S) {
    for (size_t i = 0; i < Count; ++i) {
      StoreDataBlock(internal::ReferenceDecipher(*this, LoadDataBlock(In + 8 * i)), Out + 8 * i);
    }
    return;
  }
  detail::VeskKernels().DecipherBlocks(S->Rounds, In, Out, Count);
  LoadLastRoundKey(false);
}

namespace {

// The chained modes of EncipherChain, as template arguments of its loop.
enum TChainKind { ckCBCEncipher, ckCFBEncipher, ckOFB };

// The chained loop of EncipherChain with the chaining value in four words.
template <TChainKind Kind>
void ChainRun(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count,
              TDataBlock& Feedback) {
  uint32_t f0 = Feedback.Words[0], f1 = Feedback.Words[1], f2 = Feedback.Words[2],
           f3 = Feedback.Words[3];
  for (size_t i = 0; i < Count; ++i, In += 8, Out += 8) {
    // The input words are read before anything is stored, so CFB and OFB still have the plain
    // words to xor when Out is In.
    const uint32_t p0 = detail::Load16LE(In), p1 = detail::Load16LE(In + 2),
                   p2 = detail::Load16LE(In + 4), p3 = detail::Load16LE(In + 6);
    if constexpr (Kind == ckCBCEncipher) {
      f0 ^= p0;
      f1 ^= p1;
      f2 ^= p2;
      f3 ^= p3;
    }
    EncipherLanes<1>(Rounds, &f0, &f1, &f2, &f3);
    uint32_t o0 = f0, o1 = f1, o2 = f2, o3 = f3;
    if constexpr (Kind != ckCBCEncipher) {
      o0 ^= p0;
      o1 ^= p1;
      o2 ^= p2;
      o3 ^= p3;
    }
    // CBC needs no step here, as its output already is f0 to f3. OFB must not take one: its chain
    // continues from the bare cipher output, before the input is mixed in.
    if constexpr (Kind == ckCFBEncipher) {
      f0 = o0;
      f1 = o1;
      f2 = o2;
      f3 = o3;
    }
    detail::Store16LE(Out, static_cast<uint16_t>(o0));
    detail::Store16LE(Out + 2, static_cast<uint16_t>(o1));
    detail::Store16LE(Out + 4, static_cast<uint16_t>(o2));
    detail::Store16LE(Out + 6, static_cast<uint16_t>(o3));
  }
  // Handing the chain back lets a later call continue where this one stopped, so a long message
  // may be split at any block boundary.
  Feedback = TDataBlock{{static_cast<uint16_t>(f0), static_cast<uint16_t>(f1),
                         static_cast<uint16_t>(f2), static_cast<uint16_t>(f3)}};
}

}  // namespace

void TVeskCipher::EncipherChain(TChaining Kind, const uint8_t* In, uint8_t* Out, size_t Count,
                                TDataBlock& Feedback) {
  // A kind outside the three does nothing, on either path.
  if (Count == 0 || (Kind != chCBCEncipher && Kind != chCFBEncipher && Kind != chOFB)) return;
  const TFastState* S = FastRounds();
  if (!S) {
    // Block by block on the reference rounds.
    for (size_t i = 0; i < Count; ++i) {
      // P is a copy, so storing C over the input block cannot disturb it.
      const TDataBlock P = LoadDataBlock(In + 8 * i);
      TDataBlock C;
      if (Kind == chCBCEncipher) {
        C = Feedback = internal::ReferenceEncipher(*this, XorData(P, Feedback));
      } else if (Kind == chCFBEncipher) {
        C = Feedback = XorData(P, internal::ReferenceEncipher(*this, Feedback));
      } else {
        Feedback = internal::ReferenceEncipher(*this, Feedback);
        C = XorData(P, Feedback);
      }
      StoreDataBlock(C, Out + 8 * i);
    }
    return;
  }
  // The kind is settled once here, outside the loop, and each instance of ChainRun carries only
  // its own mode's steps.
  switch (Kind) {
    case chCBCEncipher:
      ChainRun<ckCBCEncipher>(S->Rounds, In, Out, Count, Feedback);
      break;
    case chCFBEncipher:
      ChainRun<ckCFBEncipher>(S->Rounds, In, Out, Count, Feedback);
      break;
    case chOFB:
      ChainRun<ckOFB>(S->Rounds, In, Out, Count, Feedback);
      break;
  }
  // True for all three kinds, because CFB and OFB also run the cipher forwards, even when the
  // caller is deciphering with OFB.
  LoadLastRoundKey(true);
}

}  // namespace norvane
