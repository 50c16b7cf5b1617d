// How a process's start choice is made, with the timings injected: the rule by features
// takes the most preferred runnable option without timing anything, and the measured rule
// takes the same option in every start on one machine, whatever the noise of each start.
#include "norvane/host/kernel_choice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace norvane::detail;

constexpr int kPlain = 0, kAlso = 1, kBest = 2, kNever = 3;
// "never" needs a feature bit that no processor reports.
constexpr TKernelOption kStartOptions[] = {
    {&kPlain, "plain", 0}, {&kAlso, "also", 0}, {&kBest, "best", 0}, {&kNever, "never", 1u << 31}};

void NoTrial(const void*) {}

// One machine: the time each option takes on it, and the disturbances of a loaded system
// (another process taking the core, an interrupt), drawn anew in each start.
struct TMachine {
  std::vector<double> Seconds;  // per option
  std::mt19937 Rng;
  int Calls = 0;
};

// A number in [0, 1) from the generator's own output, which the standard fixes (the
// library's distributions differ between standard libraries).
double Uniform(std::mt19937& Rng) {
  return Rng() / 4294967296.0;
}

// Each run: the machine's time with a jitter of about 4 % either way; in one run of five
// other work adds 50 % to 700 %; now and then the clock fails to read.
double MachineTimer(const TKernelChoice&, size_t Option, void* Context) {
  TMachine& M = *static_cast<TMachine*>(Context);
  ++M.Calls;
  const double Jitter = (Uniform(M.Rng) + Uniform(M.Rng) + Uniform(M.Rng) - 1.5) * 0.08;
  double T = M.Seconds.at(Option) * (1 + Jitter);
  if (Uniform(M.Rng) < 0.2) T *= 1.5 + 6.5 * Uniform(M.Rng);
  if (Uniform(M.Rng) < 0.02) T = 0;
  return T;
}

TEST(KernelChoiceStart, FeaturesDecideWithoutTiming) {
  static TKernelChoice Choice{"test", kStartOptions, 4, nullptr};
  EXPECT_FALSE(Choice.Timed());
  // Timings that would make "plain" the clear winner do not count: nothing is timed.
  TMachine M{{1e-6, 9e-6, 9e-6, 1e-6}, std::mt19937(1)};
  EXPECT_EQ(Choice.Decide(MachineTimer, &M), 2u) << "the last runnable option";
  EXPECT_EQ(M.Calls, 0);
  EXPECT_EQ(Choice.Table(), &kBest);
}

// Starts of one process after another on one machine, each with its own noise: the choice
// is the same in every start. The machines are rows measured for the own cipher's gathers
// against its scalar lanes (seconds per trial run, scaled). Options within a few per cent
// of the margin can go either way from start to start under any threshold; where it
// matters that they do not, the features decide instead (SHA-1, Blowfish).
TEST(KernelChoiceStart, MeasuredChoiceIsTheSameInEveryStart) {
  struct TCase {
    const char* Machine;
    std::vector<double> Seconds;
    size_t Expected;
  };
  const TCase Cases[] = {
      {"gathers slower (family 17h)", {10, 11.8}, 0},
      {"gathers faster (family 1Ah)", {13.4, 9.3}, 1},
      {"two gather widths, the wider fastest", {13.4, 9.3, 7.9}, 2},
      {"two gather widths, the narrower fastest", {13.4, 8.1, 9.9}, 1},
      {"20 % faster", {10, 8}, 1},
      {"5 % slower", {10, 10.5}, 0},
  };
  for (const TCase& c : Cases) {
    const TKernelChoice Choice{"test", kStartOptions, c.Seconds.size(), NoTrial};
    ASSERT_TRUE(Choice.Timed());
    std::set<size_t> Taken;
    for (unsigned Start = 0; Start < 300; ++Start) {
      TMachine M{c.Seconds, std::mt19937(Start)};
      Taken.insert(Choice.Decide(MachineTimer, &M));
      EXPECT_EQ(M.Calls, static_cast<int>((kChoiceRounds + 1) * c.Seconds.size()));
    }
    EXPECT_EQ(Taken, std::set<size_t>{c.Expected}) << c.Machine;
  }
}

// An option the processor cannot run is never timed and never taken, under either rule.
TEST(KernelChoiceStart, UnrunnableOptionsTakeNoPart) {
  const TKernelChoice Measured{"test", kStartOptions, 4, NoTrial};
  TMachine M{{10, 14, 12, 1}, std::mt19937(7)};
  EXPECT_EQ(Measured.Decide(MachineTimer, &M), 0u);
  EXPECT_EQ(M.Calls, static_cast<int>((kChoiceRounds + 1) * 3));
  const TKernelChoice ByFeatures{"test", kStartOptions, 4, nullptr};
  EXPECT_EQ(ByFeatures.Decide(MachineTimer, &M), 2u);
}

}  // namespace
