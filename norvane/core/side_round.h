// The fast form of one round of a key schedule side, on the side's words held in a plain
// array instead of its memory stream. Internal to the library.
#pragma once

#include <cstdint>

namespace norvane {
class TKeyScheduleSide;
}

namespace norvane::detail {

// What a round of TKeyScheduleSide reads and writes, with KeyStream as its 16-bit words.
struct TSideState {
  uint16_t Words[24];
  int Count;  // number of words, 1 to 24
  uint16_t Seeds[4];
  uint16_t Selectors[3];
  uint8_t Registers[5];
  bool Left;  // sdLeft: Seeds[1] takes ISBox with count 4, else 0
};

// Takes a side's words (KeyStream: an even length of at most 48 bytes), seeds, selectors,
// registers and kind.
void LoadSideState(TKeyScheduleSide& Side, TSideState& State);

// TKeyScheduleSide::SetSeed on the state.
void SetSideSeed(TSideState& Side, uint16_t Seed);

// Steps 4 to 12 of a side's round (after re-seeding and copying the selectors): writes the
// half-subkey into Half, rotates and xors the words, and returns the next seed. Count must
// be 1 to 24.
uint16_t RunSideRound(TSideState& Side, uint16_t& Half);

}  // namespace norvane::detail
