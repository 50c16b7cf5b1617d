// The fast round of a key schedule side. A round's two passes only write the five
// registers, each row of the tables below overwriting some of them, so what the round
// leaves in a register is what the last word to write it put there. The passes therefore
// run backwards, second pass first, and look up only the words whose writes still count:
// at most five chains of look-ups instead of one per word and pass, with the same result.
#include "norvane/core/side_round.h"

#include <cstring>

#include "norvane/core/fast_sboxes.h"
#include "norvane/core/key_schedule_side.h"
#include "norvane/host/byte_order.h"
#include "norvane/host/secure_wipe.h"

namespace norvane::detail {

namespace {

constexpr unsigned R0 = 1, R1 = 2, R2 = 4, R3 = 8, R4 = 16;

// The registers that each selector writes in the first and in the second pass.
constexpr unsigned kFirstPassWrites[4] = {R0 | R1, R1 | R2, R1 | R3, R0 | R3 | R4};
constexpr unsigned kSecondPassWrites[4] = {R3 | R4, R3 | R4, R0 | R3, R0 | R1 | R4};

unsigned SelectorOf(const TSideState& s, int c) {
  return (s.Selectors[c / 8] >> (2 * (c % 8))) & 3u;
}

// The first pass's row for word w and selector Sel, writing only the registers in Mask.
void FirstPassWrite(uint8_t* R, uint16_t w, unsigned Sel, unsigned Mask) {
  switch (Sel) {
    case 0: {
      const uint16_t v = FastISBox(w, 7);
      if (Mask & R1) R[1] = Lo(v);
      if (Mask & R0) R[0] = Hi(v);
      break;
    }
    case 1: {
      const uint16_t v = FastISBox(w, 4);
      if (Mask & R1) R[1] = Lo(v);
      if (Mask & R2) R[2] = Hi(v);
      break;
    }
    case 2: {
      const uint16_t v = FastISBox(w, 5);
      if (Mask & R3) R[3] = Lo(v);
      if (Mask & R1) R[1] = Hi(v);
      break;
    }
    default: {
      const uint16_t v = FastISBox(w, 0);
      if (Mask & R3) R[3] = Lo(v);
      if (Mask & (R4 | R0)) {
        const uint16_t u = FastISBox(v, 10);
        if (Mask & R4) R[4] = Lo(u);
        if (Mask & R0) R[0] = Hi(u);
      }
      break;
    }
  }
}

void SecondPassWrite(uint8_t* R, uint16_t w, unsigned Sel, unsigned Mask) {
  switch (Sel) {
    case 0:
    case 1: {
      const uint16_t v = FastISBox(w, Sel == 0 ? 7 : 5);
      if (Mask & R3) R[3] = Lo(v);
      if (Mask & R4) R[4] = Hi(v);
      break;
    }
    case 2: {
      const uint16_t v = FastISBox(w, 4);
      if (Mask & R3) R[3] = Lo(v);
      if (Mask & R0) R[0] = Hi(v);
      break;
    }
    default: {
      const uint16_t v = FastISBox(w, 7);
      if (Mask & R0) R[0] = Hi(v);
      if (Mask & (R4 | R1)) {
        const uint16_t u = FastISBox(v, 1);
        if (Mask & R4) R[4] = Lo(u);
        if (Mask & R1) R[1] = Hi(u);
      }
      break;
    }
  }
}

}  // namespace

void LoadSideState(TKeyScheduleSide& Side, TSideState& State) {
  const int64_t Length = Side.KeyStream->Size();
  State.Count = static_cast<int>(Length / 2);
  const uint8_t* p = static_cast<const uint8_t*>(Side.KeyStream->Memory());
  for (int c = 0; c < State.Count; ++c) State.Words[c] = Load16LE(p + 2 * c);
  std::memcpy(State.Seeds, Side.Seeds, sizeof State.Seeds);
  std::memcpy(State.Selectors, Side.Selectors, sizeof State.Selectors);
  std::memcpy(State.Registers, Side.Registers, sizeof State.Registers);
  State.Left = Side.Side == sdLeft;
}

void WipeSideState(TSideState& State) {
  SecureWipe(&State, sizeof State, 0);
}

void SetSideSeed(TSideState& Side, uint16_t Seed) {
  Side.Seeds[0] = Seed;
  Side.Seeds[1] = FastISBox(Seed, Side.Left ? 4 : 0);
  Side.Seeds[2] = FMem[Side.Seeds[1]];
  Side.Seeds[3] = FMem[Side.Seeds[2]];
}

uint16_t RunSideRound(TSideState& Side, uint16_t& Half) {
  const int n = Side.Count;
  uint16_t* W = Side.Words;
  uint8_t* R = Side.Registers;

  // Word c of the second pass: the first pass's words rotated right by one bit, seen as one
  // number whose first word is the most significant. Computed where it is read, so that no
  // further copy of the key's words is left on the stack.
  auto Rotated = [W, n](int c) {
    const uint16_t Carry = W[c > 0 ? c - 1 : n - 1] & 1u;
    return static_cast<uint16_t>((W[c] >> 1) | (Carry << 15));
  };

  unsigned Pending = R0 | R1 | R2 | R3 | R4;
  for (int c = n - 1; c >= 0 && (Pending & ~R2) != 0; --c) {
    const unsigned Sel = SelectorOf(Side, c);
    const unsigned Mask = kSecondPassWrites[Sel] & Pending;
    if (Mask == 0) continue;
    SecondPassWrite(R, Rotated(c), Sel, Mask);
    Pending &= ~Mask;
  }
  for (int c = n - 1; c >= 0 && Pending != 0; --c) {
    const unsigned Sel = SelectorOf(Side, c);
    const unsigned Mask = kFirstPassWrites[Sel] & Pending;
    if (Mask == 0) continue;
    FirstPassWrite(R, W[c], Sel, Mask);
    Pending &= ~Mask;
  }

  const uint16_t A = static_cast<uint16_t>(R[0] | (R[1] << 8));
  const uint16_t B = static_cast<uint16_t>(R[2] | (R[3] << 8));
  const uint16_t K = Side.Seeds[3] ^ Side.Seeds[2];
  Half = static_cast<uint16_t>(R[3] | (R[4] << 8));
  const uint16_t Next = static_cast<uint16_t>(static_cast<uint16_t>(A + B) ^ K);

  // Four one-bit rotations in all (one before the second pass, three after), then the xor.
  const uint16_t Last = W[n - 1];
  for (int c = n - 1; c >= 0; --c) {
    const uint16_t Prev = c > 0 ? W[c - 1] : Last;
    W[c] = static_cast<uint16_t>(((W[c] >> 4) | (Prev << 12)) ^ Next);
  }
  return Next;
}

}  // namespace norvane::detail
