// The paths that SHA-1 and Blowfish can take, for test suites that run once per path in one
// process. A path is forced through the public SetCpuPath, so the suites run against the
// shipped library as well as the internal one; a fixture forces it for one test and gives
// the library its own choice back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "norvane/host/cpu_paths.h"

namespace norvane::test {

struct TCpuPath {
  TCpuAlgorithm Algorithm;
  const char* Name;  // as CpuPath names it
};

inline void PrintTo(const TCpuPath& P, std::ostream* Os) {
  *Os << P.Name;
}

// The path's name as a test name ("sha-ni" gives "sha_ni").
inline std::string TestName(const TCpuPath& P) {
  std::string Name = P.Name;
  for (char& c : Name) {
    if (c == '-') c = '_';
  }
  return Name;
}

inline const TCpuPath kSha1Paths[] = {
    {caSha1, "sha-ni"}, {caSha1, "avx2"}, {caSha1, "ssse3"}, {caSha1, "portable"}};
inline const TCpuPath kBlowfishPaths[] = {{caBlowfish, "bmi"}, {caBlowfish, "generic"}};

// Forces the path for the lifetime of the object and records in the test's XML properties
// whether this build and machine can take it; a fixture skips the test (saying so) where
// they cannot.
class TOnCpuPath {
 public:
  explicit TOnCpuPath(const TCpuPath& P) : Algorithm(P.Algorithm) {
    Taken = SetCpuPath(P.Algorithm, P.Name);
    if (Taken) {
      EXPECT_STREQ(CpuPath(P.Algorithm), P.Name);
    }
    ::testing::Test::RecordProperty("cpu_path", Taken ? P.Name : "not available");
  }
  ~TOnCpuPath() { SetCpuPath(Algorithm, nullptr); }
  TOnCpuPath(const TOnCpuPath&) = delete;
  TOnCpuPath& operator=(const TOnCpuPath&) = delete;

  TCpuAlgorithm Algorithm;
  bool Taken = false;
};

}  // namespace norvane::test
