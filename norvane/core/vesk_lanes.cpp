// The scalar lanes, the portable multi-block runs of the own cipher.
#include "norvane/core/vesk_lanes.h"

namespace norvane::detail {

namespace {

// Blocks kept in flight at once. Each round's S-box reads depend on the round before, so one
// block leaves the load units mostly idle; independent blocks fill the gaps. On AMD family
// 1Ah enciphering measured about 4 % faster on twelve blocks than on eight, deciphering not.
template <bool Enciphering>
constexpr size_t kLanes = Enciphering ? 12 : 8;

template <bool Enciphering>
void CipherRun(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count) {
  constexpr size_t N = kLanes<Enciphering>;
  size_t i = 0;
  for (; i + N <= Count; i += N) {
    CipherLanes<N, Enciphering>(Rounds, In + 8 * i, Out + 8 * i);
  }
  for (; i + 2 <= Count; i += 2) {
    CipherLanes<2, Enciphering>(Rounds, In + 8 * i, Out + 8 * i);
  }
  if (i < Count) CipherLanes<1, Enciphering>(Rounds, In + 8 * i, Out + 8 * i);
}

}  // namespace

void VeskLanesEncipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count) {
  CipherRun<true>(Rounds, In, Out, Count);
}

void VeskLanesDecipher(const TDecodedRound* Rounds, const uint8_t* In, uint8_t* Out, size_t Count) {
  CipherRun<false>(Rounds, In, Out, Count);
}

}  // namespace norvane::detail
