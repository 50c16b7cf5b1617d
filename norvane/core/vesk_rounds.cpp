// DecodeRounds: the sixteen subkeys split for the fast rounds (vesk_rounds.h).
#include "norvane/core/vesk_rounds.h"

#include "norvane/core/fast_sboxes.h"
#include "norvane/core/sub_key.h"
#include "norvane/host/secure_wipe.h"

namespace norvane {

namespace detail {
bool DecodeRounds(const int32_t* SubKeys, const TSBoxes& Boxes, TDecodedRound* Out) {
  bool Fast = true;
  for (int r = 0; r < 16; ++r) {
    // The fields exactly as TSubKey::SetKey splits them, whatever a caller stored.
    TSubKey k;
    k.SetKey(SubKeys[r]);
    const int32_t Factor = k.Multiplier + 1;
    const int32_t Inverse = Boxes.MODInverse(Factor);
    TDecodedRound& d = Out[r];
    d.RowShift = static_cast<uint16_t>(k.XOffset << 8);
    d.YOffset = k.YOffset;
    d.Iterations = k.Iterations;
    d.Factor = static_cast<uint32_t>(Factor);
    d.InverseFactor = static_cast<uint32_t>(Inverse);
    // Factor is 1 to 64; Inverse is the table's entry, which the fast multiplication takes
    // only while it is the true inverse.
    Fast = Fast && IsPlainFactor(d.Factor) && IsInverseFactor(d.InverseFactor, d.Factor);
    // The copy on the stack held the subkey: wipe its fields (not the object's vptr).
    SecureWipe(&k.Value, sizeof k.Value, 0);
    SecureWipe(&k.XOffset, sizeof k.XOffset, 0);
    SecureWipe(&k.YOffset, sizeof k.YOffset, 0);
    SecureWipe(&k.Iterations, sizeof k.Iterations, 0);
    SecureWipe(&k.Multiplier, sizeof k.Multiplier, 0);
  }
  return Fast;
}
}  // namespace detail

}  // namespace norvane
