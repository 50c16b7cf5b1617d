// What the benchmark rows share about paths and clocks: forcing a path of an algorithm for one
// run through the public SetCpuPath (so the rows measure what the shipped library does), a
// label that names the path and says whether the library chooses it here, and the core's
// clock measured beside the row so that a script can turn MB/s into cycles per byte.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "norvane/host/cpu_paths.h"

namespace norvane_bench {

// The core's clock in GHz: a chain of dependent additions, one cycle each, timed for about a
// millisecond; 0 where the chain cannot be written (no x86 assembly).
inline double ClockGHz() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  using TClock = std::chrono::steady_clock;
  constexpr int64_t kSteps = 1 << 20;
  uint64_t x = 0;
  const TClock::time_point Start = TClock::now();
  for (int64_t i = 0; i < kSteps; ++i) {
    __asm__ volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
  }
  const double Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
  return 4.0 * kSteps / Seconds / 1e9;
#else
  return 0;
#endif
}

// Forces Path of Algorithm (nullptr: the library's own choice) for the life of the object,
// labels the run "<path> (chosen)" or "<path> (forced)", and measures the clock at the end.
// Ok is false, and the run is skipped, where this build or processor cannot take the path.
class TForcedPath {
 public:
  TForcedPath(benchmark::State& S, norvane::TCpuAlgorithm Algorithm, const char* Path)
      : FState(S), FAlgorithm(Algorithm) {
    norvane::SetCpuPath(Algorithm, nullptr);
    const std::string Chosen = norvane::CpuPath(Algorithm);
    Ok = norvane::SetCpuPath(Algorithm, Path);
    if (!Ok) {
      S.SkipWithError("this path is not available here");
      return;
    }
    const std::string Taken = norvane::CpuPath(Algorithm);
    S.SetLabel(Taken + (Taken == Chosen ? " (chosen)" : " (forced)"));
  }
  ~TForcedPath() {
    norvane::SetCpuPath(FAlgorithm, nullptr);
    if (Ok) FState.counters["ghz"] = ClockGHz();
  }
  TForcedPath(const TForcedPath&) = delete;
  TForcedPath& operator=(const TForcedPath&) = delete;

  bool Ok = false;

 private:
  benchmark::State& FState;
  norvane::TCpuAlgorithm FAlgorithm;
};

}  // namespace norvane_bench
