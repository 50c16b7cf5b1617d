// Random keys for the own cipher's benchmark rows, the same in every run, so that a row is
// the mean over keys rather than the figure of one light or heavy key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "norvane/core/vesk_cipher.h"

namespace norvane_bench {

// Count keys of random bytes drawn from Seed, Length bytes each, or 6 to 48 when Length is 0.
inline std::vector<std::string> RandomVeskKeys(size_t Count, uint32_t Seed, size_t Length = 0) {
  std::mt19937 Rng(Seed);
  std::vector<std::string> Keys;
  for (size_t i = 0; i < Count; ++i) {
    std::string Key(Length != 0 ? Length : 6 + Rng() % 43, ' ');
    for (char& c : Key) c = static_cast<char>(Rng());
    Keys.push_back(Key);
  }
  return Keys;
}

// The mean over Keys of the sum of the sixteen rounds' Iterations (24 over all keys).
inline double MeanIterationsSum(const std::vector<std::string>& Keys) {
  double Sum = 0;
  for (const std::string& Key : Keys) {
    norvane::TVeskCipher v;
    v.SetStringKey(Key);
    for (int i = 1; i <= 16; ++i) Sum += (v.KeySchedule->SubKeys[i] >> 16) & 3;
  }
  return Keys.empty() ? 0 : Sum / static_cast<double>(Keys.size());
}

}  // namespace norvane_bench
