/*
 * Picks one of several equivalent kernels for an algorithm and keeps the picked table in an atomic
 * pointer. Choices are registered and looked up by key. On first need StartChoice settles, once,
 * on the path named in the environment or else on what Decide finds, and Settle publishes its
 * table. Force can replace that table at any time, while the start choice stays remembered as the
 * way back.
 */
#include "norvane/host/kernel_choice.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "norvane/host/cpu_features.h"

namespace norvane::detail {

namespace {

// The lower quartile of the positive times in column Column, or 0 when fewer than half the
// rounds have one.
double LowerQuartile(const double* Times, size_t Rounds, size_t Count, size_t Column) {
  double Values[64];
  size_t n = 0;
  for (size_t r = 0; r < Rounds; ++r) {
    if (Times[r * Count + Column] > 0) Values[n++] = Times[r * Count + Column];
  }
  if (n == 0 || 2 * n < Rounds) return 0;
  std::sort(Values, Values + n);
  // Times is laid out by rounds, Count values in each. With 9 usable times the index is 2, the
  // third smallest, which slow outliers hardly move.
  return Values[(n - 1) / 4];
}

}  // namespace

// Column 0 is the default that the others must beat by more than Margin. With a margin of 0.1 and
// quartiles 10, 9.5 and 8, the ratio 0.95 fails against 0.9 and 0.8 wins, so the result is 2.
// Without a usable default time the result is 0.
size_t ChooseByTimings(const double* Times, size_t Rounds, size_t Count, double Margin) {
  // Rounds past the 64th are not looked at.
  Rounds = std::min<size_t>(Rounds, 64);
  const double Default = LowerQuartile(Times, Rounds, Count, 0);
  if (Default <= 0) return 0;
  size_t Best = 0;
  double BestRatio = 1.0 - Margin;
  for (size_t i = 1; i < Count; ++i) {
    const double Option = LowerQuartile(Times, Rounds, Count, i);
    if (Option <= 0) continue;
    if (Option / Default < BestRatio) {
      Best = i;
      BestRatio = Option / Default;
    }
  }
  return Best;
}

namespace {

constexpr size_t kMaxChoices = 8;
// Initialized at compile time, so registrations made by static initializers in other files find
// the array ready.
constinit TKernelChoice* gRegistry[kMaxChoices] = {};

}  // namespace

// Keeps the address, so Choice must outlive its use. The same key replaces the earlier entry; when
// all slots hold other keys, nothing changes.
void RegisterKernelChoice(TKernelChoice& Choice) {
  for (TKernelChoice*& Slot : gRegistry) {
    if (Slot == nullptr || std::string_view(Slot->Key()) == Choice.Key()) {
      Slot = &Choice;
      return;
    }
  }
}

TKernelChoice* RegisteredKernelChoice(std::string_view Key) {
  for (TKernelChoice* Slot : gRegistry) {
    if (Slot != nullptr && Key == Slot->Key()) return Slot;
  }
  return nullptr;
}

// Read once per process: later changes of the environment are not seen, and views into the string
// stay valid.
const std::string& CpuPathSetting() {
  static const std::string Setting = [] {
    const char* Text = std::getenv("NORVANE_CPU_PATH");
    return std::string(Text ? Text : "");
  }();
  return Setting;
}

std::string_view PathSettingFor(std::string_view Key) {
  std::string_view Named;
  std::string_view Rest = CpuPathSetting();
  while (!Rest.empty()) {
    const size_t Comma = Rest.find(',');
    const std::string_view Entry = Rest.substr(0, Comma);
    const size_t Equals = Entry.find('=');
    if (Equals != std::string_view::npos && TrimBlanks(Entry.substr(0, Equals)) == Key) {
      // No break here, so the last entry for a key wins, and a final "sha1=" cancels an earlier
      // one.
      Named = TrimBlanks(Entry.substr(Equals + 1));
    }
    if (Comma == std::string_view::npos) break;
    Rest.remove_prefix(Comma + 1);
  }
  return Named;
}

bool TKernelChoice::Runnable(size_t i) const {
  return CpuHas(FOptions[i].Needs);
}

size_t TKernelChoice::Find(std::string_view Name) const {
  for (size_t i = 0; i < FCount; ++i) {
    if (Name == FOptions[i].Name) return i;
  }
  return FCount;
}

double TKernelChoice::TimeTrial(const TKernelChoice& Choice, size_t Option, void*) {
  using TClock = std::chrono::steady_clock;
  const TClock::time_point Start = TClock::now();
  Choice.FTrial(Choice.FOptions[Option].Table);
  return std::chrono::duration<double>(TClock::now() - Start).count();
}

size_t TKernelChoice::Decide(TTimer Timer, void* Context) const {
  // The options this processor can run take part; the others keep a time of zero, which
  // never wins.
  size_t Runs[kMaxKernelOptions];
  size_t n = 0;
  for (size_t i = 0; i < FCount && i < kMaxKernelOptions; ++i) {
    if (Runnable(i)) Runs[n++] = i;
  }
  if (n == 0) return 0;
  // Without a trial the last runnable option is taken, so the options have to stand in rising
  // order of preference.
  if (!Timed() || n < 2) return Runs[n - 1];
  // An unrecorded pass first, so that the costs of a first run do not count against any option.
  for (size_t k = 0; k < n; ++k) Timer(*this, Runs[k], Context);
  double Times[kChoiceRounds * kMaxKernelOptions] = {};
  for (size_t r = 0; r < kChoiceRounds; ++r) {
    for (size_t j = 0; j < n; ++j) {
      // Odd rounds run backwards, for three options 2, 1, 0, which spreads a drift in processor
      // speed over them. Columns number the runnable options only; Runs maps the winner back.
      const size_t k = r % 2 ? n - 1 - j : j;
      Times[r * n + k] = Timer(*this, Runs[k], Context);
    }
  }
  return Runs[ChooseByTimings(Times, kChoiceRounds, n, kChoiceMargin)];
}

size_t TKernelChoice::StartChoice() {
  // Threads arriving together wait for one decision, and FStart is not changed afterwards.
  std::call_once(FOnce, [this] {
    const size_t Named = Find(PathSettingFor(FKey));
    FStart = Named < FCount && Runnable(Named) ? Named : Decide(TimeTrial, nullptr);
  });
  return FStart;
}

const void* TKernelChoice::Settle() {
  // The start choice's table, unless Force stored one meanwhile (then that one stays).
  const void* Expected = nullptr;
  const void* Start = FOptions[StartChoice()].Table;
  // On failure the exchange puts the table already stored into Expected, so both outcomes return
  // what is in force.
  return FChosen.compare_exchange_strong(Expected, Start, std::memory_order_acq_rel) ? Start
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
    FChosen.store(FOptions[StartChoice()].Table, std::memory_order_release);
    return true;
  }
  const size_t i = Find(Name);
  // Refused before anything is stored, since a kernel the processor lacks the instructions for
  // would crash when called.
  if (i == FCount || !Runnable(i)) return false;
  FChosen.store(FOptions[i].Table, std::memory_order_release);
  return true;
}

}  // namespace norvane::detail
