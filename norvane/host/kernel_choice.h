// How every algorithm with more than one implementation picks one: a table of function
// pointers per implementation (the algorithm's own table type), chosen once per process and
// then called through with no test of the processor per call. Where the processor can run
// several, a short measurement at first use decides (ChooseByTimings); no implementation
// wins by its feature bits alone. Internal to the library and its tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace norvane::detail {

// One implementation of an algorithm's operations: its table, the name the path query
// gives it (norvane/host/cpu_paths.h), and the TCpuFeature bits it needs.
struct TKernelOption {
  const void* Table;
  const char* Name;
  uint32_t Needs;
};

// The first-use measurement: rounds of one timed run of each option, in alternating order
// (forwards, then backwards), after one untimed run of each that brings code and tables
// into the caches.
inline constexpr size_t kChoiceRounds = 15;
// The share by which an option must beat the default to be taken: closer than that, the
// measurement cannot tell them apart on a loaded machine and the default stays.
inline constexpr double kChoiceMargin = 0.03;
inline constexpr size_t kMaxKernelOptions = 4;

// The decision of the measurement, apart from the clock so that tests can give it timings.
// Times holds Rounds rows of Count figures: row r, column i is the time option i took in
// round r; column 0 is the default. For each other option the median over the rounds of its
// time divided by the default's time in the same round is taken (a round disturbed by other
// work on the machine then moves one ratio, not the result); an option whose median is below
// 1 - Margin is faster, and the fastest of those wins. Rounds with a time of zero or less in
// either column do not count; an option with fewer than half the rounds counting loses.
// Rounds past the 64th are not looked at.
// Returns the index of the winner, 0 when the default stays.
size_t ChooseByTimings(const double* Times, size_t Rounds, size_t Count, double Margin);

// The implementations of one algorithm and the one this process takes. Constant-initialised,
// so that it can be used from any static initialiser; thread-safe.
class TKernelChoice {
 public:
  // Runs the given table once over the measurement's scratch data (a few microseconds).
  using TTrial = void (*)(const void* Table);

  // Options[0] is the portable default, which needs no feature.
  constexpr TKernelChoice(const TKernelOption* Options, size_t Count, TTrial Trial)
      : FOptions(Options), FCount(Count), FTrial(Trial) {}
  TKernelChoice(const TKernelChoice&) = delete;
  TKernelChoice& operator=(const TKernelChoice&) = delete;

  // The table to call: one atomic load once the choice is made; the first call measures.
  const void* Table() {
    const void* T = FChosen.load(std::memory_order_acquire);
    return T ? T : Settle();
  }
  // The name of the option Table() gives.
  const char* Name();
  // Makes Table() give the option called Name from now on (empty: the measured choice
  // again). False, and nothing changes, when no option has that name or it needs a feature
  // that CpuFeatures() does not offer. For tests, benchmarks and users who compare paths.
  bool Force(std::string_view Name);
  // The option the measurement took, measured on first use and kept for the process.
  size_t Measured();
  // The options, for tests that run each one.
  size_t Count() const { return FCount; }
  const TKernelOption& Option(size_t i) const { return FOptions[i]; }
  // Whether the processor can run option i (CpuFeatures() has what it needs).
  bool Runnable(size_t i) const;

 private:
  const void* Settle();
  size_t Measure() const;

  const TKernelOption* FOptions;
  size_t FCount;
  TTrial FTrial;
  std::atomic<const void*> FChosen{nullptr};
  std::once_flag FOnce;
  size_t FMeasured = 0;  // written once under FOnce
};

// The typed face of a TKernelChoice over tables of type TTable.
template <class TTable>
class TKernels {
 public:
  explicit constexpr TKernels(TKernelChoice& Choice) : FChoice(Choice) {}
  const TTable& operator()() const { return *static_cast<const TTable*>(FChoice.Table()); }
  TKernelChoice& Choice() const { return FChoice; }

 private:
  TKernelChoice& FChoice;
};

// The choices of the three algorithms (vesk_kernels.cpp, sha1_blocks.cpp,
// blowfish_kernels.cpp), which the path query reaches.
TKernelChoice& VeskKernelChoice();
TKernelChoice& Sha1KernelChoice();
TKernelChoice& BlowfishKernelChoice();

}  // namespace norvane::detail
