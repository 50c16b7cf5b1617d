/*
 * Settles which table an algorithm calls through. The first need for a choice times the runnable
 * options and compares them with the default round by round, and call_once keeps the winning index
 * for later callers. The table in use sits in a separate atomic, so a forced option can replace it
 * while the measured index stays as it was.
 */
#include "norvane/host/kernel_choice.h"

#include <algorithm>
#include <chrono>

#include "norvane/host/cpu_features.h"

namespace norvane::detail {

size_t ChooseByTimings(const double* Times, size_t Rounds, size_t Count, double Margin) {
  size_t Best = 0;
  double BestRatio = 1.0 - Margin;
  // Rounds past the 64th are not looked at.
  double Ratios[64];
  Rounds = std::min(Rounds, sizeof Ratios / sizeof Ratios[0]);
  for (size_t i = 1; i < Count; ++i) {
    size_t n = 0;
    for (size_t r = 0; r < Rounds; ++r) {
      const double Default = Times[r * Count], Option = Times[r * Count + i];
      if (Default > 0 && Option > 0) Ratios[n++] = Option / Default;
    }
    // With 15 rounds an option needs 8 usable ones, since 7 gives 14 < 15. The n == 0 test covers
    // Rounds of 0, where 0 < 0 is false and the median would index an empty set.
    if (n == 0 || 2 * n < Rounds) continue;
    std::sort(Ratios, Ratios + n);
    const double Median = n % 2 ? Ratios[n / 2] : (Ratios[n / 2 - 1] + Ratios[n / 2]) / 2;
    // The bar starts at 0.97 for a margin of 0.03 and drops to the median of each new winner, so a
    // tie keeps the earlier option.
    if (Median < BestRatio) {
      Best = i;
      BestRatio = Median;
    }
  }
  return Best;
}

bool TKernelChoice::Runnable(size_t i) const {
  return CpuHas(FOptions[i].Needs);
}

size_t TKernelChoice::Measure() const {
  // The options this processor can run take part; the others keep a time of zero, which
  // never wins.
  size_t Runs[kMaxKernelOptions];
  size_t n = 0;
  for (size_t i = 0; i < FCount && i < kMaxKernelOptions; ++i) {
    if (Runnable(i)) Runs[n++] = i;
  }
  if (n < 2) return 0;
  using TClock = std::chrono::steady_clock;
  for (size_t k = 0; k < n; ++k) FTrial(FOptions[Runs[k]].Table);
  double Times[kChoiceRounds * kMaxKernelOptions] = {};
  for (size_t r = 0; r < kChoiceRounds; ++r) {
    for (size_t j = 0; j < n; ++j) {
      const size_t k = r % 2 ? n - 1 - j : j;
      const TClock::time_point Start = TClock::now();
      FTrial(FOptions[Runs[k]].Table);
      Times[r * n + k] = std::chrono::duration<double>(TClock::now() - Start).count();
    }
  }
  // The winner is a column of the packed rows, which Runs turns back into an option index: with
  // options 0 and 2 runnable, column 1 means option 2. Column 0 is the default because option 0
  // needs no feature.
  return Runs[ChooseByTimings(Times, kChoiceRounds, n, kChoiceMargin)];
}

size_t TKernelChoice::Measured() {
  std::call_once(FOnce, [this] { FMeasured = Measure(); });
  return FMeasured;
}

const void* TKernelChoice::Settle() {
  // The measured table, unless Force stored one meanwhile (then that one stays).
  const void* Expected = nullptr;
  const void* Measured = FOptions[this->Measured()].Table;
  // A failed exchange loads the table already stored into Expected, so this call returns that one.
  return FChosen.compare_exchange_strong(Expected, Measured, std::memory_order_acq_rel) ? Measured
                                                                                        : Expected;
}

const char* TKernelChoice::Name() {
  const void* T = Table();
  for (size_t i = 0; i < FCount; ++i) {
    if (FOptions[i].Table == T) return FOptions[i].Name;
  }
  return "";
}

bool TKernelChoice::Force(std::string_view Name) {
  if (Name.empty()) {
    FChosen.store(FOptions[Measured()].Table, std::memory_order_release);
    return true;
  }
  for (size_t i = 0; i < FCount; ++i) {
    if (Name != FOptions[i].Name) continue;
    if (!Runnable(i)) return false;
    FChosen.store(FOptions[i].Table, std::memory_order_release);
    return true;
  }
  return false;
}

}  // namespace norvane::detail
