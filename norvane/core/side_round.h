// One round of a key schedule side on the side's words held in a plain array instead of its
// memory stream, and the small helpers that the side's code shares. Internal to the library.
#pragma once

#include <cstdint>

namespace norvane {
class TKeyScheduleSide;
}

namespace norvane::detail {

// A side's text has at most as many words as the 24 two-bit selectors can steer.
constexpr int kMaxSideWords = 24;
constexpr int64_t kMaxSideBytes = 2 * kMaxSideWords;

constexpr uint8_t Lo(uint16_t v) {
  return static_cast<uint8_t>(v);
}
constexpr uint8_t Hi(uint16_t v) {
  return static_cast<uint8_t>(v >> 8);
}

// What a round of TKeyScheduleSide reads and writes, with KeyStream as its 16-bit words.
// Key material: whoever fills one wipes it when done.
struct TSideState {
  uint16_t Words[kMaxSideWords];
  int Count;  // number of words, 1 to kMaxSideWords
  uint16_t Seeds[4];
  uint16_t Selectors[3];
  uint8_t Registers[5];
  bool Left;  // sdLeft: Seeds[1] takes ISBox with count 4, else 0
};

// Takes a side's words (KeyStream: an even length of at most kMaxSideBytes bytes), seeds,
// selectors, registers and kind.
void LoadSideState(TKeyScheduleSide& Side, TSideState& State);

// Overwrites the whole state with zeros.
void WipeSideState(TSideState& State);

// TKeyScheduleSide::SetSeed on the state.
void SetSideSeed(TSideState& Side, uint16_t Seed);

// A side's round after its re-seeding and the copy of its selectors: the two passes over
// the words, the half-subkey written into Half, the words rotated by four bits and xored
// with the next seed, which is returned. Count must be 1 to kMaxSideWords.
uint16_t RunSideRound(TSideState& Side, uint16_t& Half);

}  // namespace norvane::detail
