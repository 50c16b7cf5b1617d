// The paths that SHA-1 and Blowfish can take, for test suites that run once per path in one
// process. A path is forced through the public SetCpuPath, so the suites run against the
// shipped library as well as the internal one; a fixture forces it for one test and gives
// the library its own choice back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>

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

inline const TCpuPath kSha1Paths[] = {{caSha1, "sha-ni"},
                                      {caSha1, "armv8-sha1"},
                                      {caSha1, "avx2"},
                                      {caSha1, "ssse3"},
                                      {caSha1, "portable"}};
inline const TCpuPath kBlowfishPaths[] = {{caBlowfish, "bmi"}, {caBlowfish, "generic"}};

// Whether the comma-separated list in NORVANE_TEST_REQUIRED_PATHS names the path. A test run
// on a processor known to have a path's features sets it (the aarch64 test preset names
// "armv8-sha1" for qemu's "max" processor), so that a probe that lost a feature fails the
// suite instead of skipping the path's tests.
inline bool RequiredPath(std::string_view Name) {
  const char* List = std::getenv("NORVANE_TEST_REQUIRED_PATHS");
  std::string_view Rest = List ? List : "";
  while (!Rest.empty()) {
    const size_t Comma = Rest.find(',');
    if (Rest.substr(0, Comma) == Name) return true;
    if (Comma == std::string_view::npos) break;
    Rest.remove_prefix(Comma + 1);
  }
  return false;
}

// Forces the path for the lifetime of the object and records in the test's XML properties
// whether this build and machine can take it; a fixture skips the test (saying so) where
// they cannot, and fails it where the path is required.
class TOnCpuPath {
 public:
  explicit TOnCpuPath(const TCpuPath& P) : Algorithm(P.Algorithm) {
    Taken = SetCpuPath(P.Algorithm, P.Name);
    if (Taken) {
      EXPECT_STREQ(CpuPath(P.Algorithm), P.Name);
    } else if (RequiredPath(P.Name)) {
      ADD_FAILURE() << "the " << P.Name << " path is required (NORVANE_TEST_REQUIRED_PATHS)"
                    << " but this build or processor does not take it";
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
