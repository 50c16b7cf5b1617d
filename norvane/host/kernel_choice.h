// How every algorithm with more than one implementation picks one: a table of function
// pointers per implementation (the algorithm's own table type), chosen once per process and
// then called through with no test of the processor per call. NORVANE_CPU_PATH may name the
// path outright; otherwise, where the processor can run several, either its features decide
// (an algorithm whose faster paths were never slower where their features are present) or a
// short measurement at first use does (ChooseByTimings), for paths whose features do not
// tell whether they are faster. Internal to the library and its tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace norvane::detail {

// One implementation of an algorithm's operations: its table, the name the path query
// gives it (norvane/host/cpu_paths.h), and the TCpuFeature bits it needs.
struct TKernelOption {
  const void* Table;
  const char* Name;
  uint32_t Needs;
};

// The first-use measurement's rounds (TKernelChoice::Decide).
inline constexpr size_t kChoiceRounds = 15;
// The share by which an option must beat the default to be taken: closer than that, the
// measurement cannot tell them apart on a loaded machine from one start to the next, and
// the default stays.
inline constexpr double kChoiceMargin = 0.08;
inline constexpr size_t kMaxKernelOptions = 4;

// The decision of the measurement, apart from the clock so that tests can give it timings.
// Times holds Rounds rows of Count figures: row r, column i is the time option i took in
// round r; column 0 is the default. Each option is judged by the lower quartile of its
// times: other work on the machine only ever adds time to a run, so the quick runs show
// the code's own speed, and a quartile rather than the single quickest keeps one lucky run
// from deciding. An option whose quartile is below 1 - Margin times the default's is
// faster, and the fastest of those wins. Times of zero or less do not count; an option
// (the default among them) with fewer than half the rounds counting loses. Rounds past the
// 64th are not looked at. Returns the index of the winner, 0 when the default stays.
size_t ChooseByTimings(const double* Times, size_t Rounds, size_t Count, double Margin);

// The implementations of one algorithm and the one this process takes. Constant-initialised,
// so that it can be used from any static initialiser; thread-safe.
class TKernelChoice {
 public:
  // Runs the given table once over the measurement's scratch data (a few microseconds).
  using TTrial = void (*)(const void* Table);
  // The seconds that one run of option Option took, for Decide; Context is the caller's.
  using TTimer = double (*)(const TKernelChoice& Choice, size_t Option, void* Context);

  // Key is the algorithm's name in NORVANE_CPU_PATH ("vesk", "sha1", "blowfish").
  // Options[0] is the portable default, which needs no feature. A null Trial lets the
  // features decide: the last option of the table that the processor can run is taken, with
  // no measurement, so the table lists the options from the least to the most preferred.
  constexpr TKernelChoice(const char* Key, const TKernelOption* Options, size_t Count, TTrial Trial)
      : FKey(Key), FOptions(Options), FCount(Count), FTrial(Trial) {}
  TKernelChoice(const TKernelChoice&) = delete;
  TKernelChoice& operator=(const TKernelChoice&) = delete;

  // The table to call: one atomic load once the choice is made; the first call measures.
  const void* Table() {
    const void* T = FChosen.load(std::memory_order_acquire);
    return T ? T : Settle();
  }
  // The name of the option Table() gives.
  const char* Name();
  // Makes Table() give the option called Name from now on (empty: the start choice again).
  // False, and nothing changes, when no option has that name or it needs a feature that
  // CpuFeatures() does not offer. For tests, benchmarks and users who compare paths.
  bool Force(std::string_view Name);
  // The option the process starts with, made on first use and kept for the process: the
  // path NORVANE_CPU_PATH names for Key() when this processor can run it, else Decide's.
  size_t StartChoice();
  // The option the features or the measurement take, with Timer timing the runs (the
  // library's own clock, or timings a test injects). Timer is called only where a
  // measurement decides: rounds of one run of each runnable option, in alternating order
  // (forwards, then backwards), after one untimed run of each that brings code and tables
  // into the caches; a run the timer reports as zero or less does not count.
  size_t Decide(TTimer Timer, void* Context) const;
  // Whether a measurement decides between the runnable options (else the features do).
  bool Timed() const { return FTrial != nullptr; }
  // The option called Name, or Count() when none is.
  size_t Find(std::string_view Name) const;
  const char* Key() const { return FKey; }
  // The options, for tests that run each one.
  size_t Count() const { return FCount; }
  const TKernelOption& Option(size_t i) const { return FOptions[i]; }
  // Whether the processor can run option i (CpuFeatures() has what it needs).
  bool Runnable(size_t i) const;

 private:
  const void* Settle();
  static double TimeTrial(const TKernelChoice& Choice, size_t Option, void* Context);

  const char* FKey;
  const TKernelOption* FOptions;
  size_t FCount;
  TTrial FTrial;
  std::atomic<const void*> FChosen{nullptr};
  std::once_flag FOnce;
  size_t FStart = 0;  // written once under FOnce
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

// Enters a choice in the registry that the path query (cpu_paths.h) and NORVANE_CPU_PATH's
// check read, under its Key(). Each algorithm's kernel file does it while the library is
// loaded, through a TKernelRegistration, so that this layer never calls up into the layers
// that hold the kernels. A second choice under the same key replaces the first.
void RegisterKernelChoice(TKernelChoice& Choice);
// The registered choice under Key, or nullptr.
TKernelChoice* RegisteredKernelChoice(std::string_view Key);

// NORVANE_CPU_PATH as the process read it when first asked ("" when it is not set): a
// comma-separated list of Key=Name entries.
const std::string& CpuPathSetting();
// The path name the setting gives Key ("" for none; of several entries the last counts).
std::string_view PathSettingFor(std::string_view Key);

struct TKernelRegistration {
  explicit TKernelRegistration(TKernelChoice& Choice) { RegisterKernelChoice(Choice); }
};

// The choices of the three algorithms (vesk_kernels.cpp, sha1_blocks.cpp,
// blowfish_kernels.cpp), for the tests that run each option.
TKernelChoice& VeskKernelChoice();
TKernelChoice& Sha1KernelChoice();
TKernelChoice& BlowfishKernelChoice();

}  // namespace norvane::detail
