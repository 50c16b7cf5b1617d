// The instruction-set paths that SHA-1 and Blowfish can take, for test suites that run once
// per path in one process. Each path is a mask for detail::RestrictCpuFeatures; a fixture
// restricts the features for one test and lets every detected feature back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "norvane/components/blowfish_kernels.h"
#include "norvane/components/sha1_blocks.h"
#include "norvane/host/cpu_features.h"

namespace norvane::test {

enum TAlgorithmPath : uint8_t { apSha1ShaNi, apSha1Portable, apBlowfishBmi, apBlowfishGeneric };

struct TCpuPath {
  TAlgorithmPath Path;
  const char* Name;
  uint32_t Allowed;  // the mask given to RestrictCpuFeatures
};

inline void PrintTo(const TCpuPath& P, std::ostream* Os) {
  *Os << P.Name;
}

inline const TCpuPath kSha1Paths[] = {
    {apSha1ShaNi, "ShaNi", detail::cfAll},
    {apSha1Portable, "Portable", ~uint32_t{detail::cfSHA}},
};
inline const TCpuPath kBlowfishPaths[] = {
    {apBlowfishBmi, "Bmi", detail::cfAll},
    {apBlowfishGeneric, "Generic", ~uint32_t{detail::cfBMI1 | detail::cfBMI2}},
};

// Whether the dispatchers take Path under the current restriction.
inline bool PathTaken(TAlgorithmPath Path) {
  switch (Path) {
    case apSha1ShaNi:
      return detail::Sha1UsesShaNi();
    case apSha1Portable:
      return !detail::Sha1UsesShaNi();
    case apBlowfishBmi:
      return detail::BlowfishUsesBmi();
    case apBlowfishGeneric:
      return !detail::BlowfishUsesBmi();
  }
  return false;
}

// Restricts the features to the path's mask for the lifetime of the object and records in
// the test's XML properties whether the dispatchers take the path; a fixture skips the test
// (saying so) where this machine cannot take it.
class TOnCpuPath {
 public:
  explicit TOnCpuPath(const TCpuPath& P) {
    detail::RestrictCpuFeatures(P.Allowed);
    Taken = PathTaken(P.Path);
    ::testing::Test::RecordProperty("cpu_path", Taken ? P.Name : "not available");
  }
  ~TOnCpuPath() { detail::RestrictCpuFeatures(detail::cfAll); }
  TOnCpuPath(const TOnCpuPath&) = delete;
  TOnCpuPath& operator=(const TOnCpuPath&) = delete;

  bool Taken = false;
};

}  // namespace norvane::test
