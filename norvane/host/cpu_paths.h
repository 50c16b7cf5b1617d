// Which implementation each algorithm takes on this processor, for version output, bug
// reports and benchmarks that compare the paths. The own cipher's multi-block runs, SHA-1's
// compression and Blowfish's routines each have a portable implementation and, on x86,
// others built for instruction-set extensions; the library picks one per algorithm when it
// is first used, by a short measurement among those the processor can run.
#pragma once

#include <string>

#include "norvane/export.h"

namespace norvane {

enum TCpuAlgorithm { caVesk, caSha1, caBlowfish };

// The name of the path Algorithm takes now in this process: for the own cipher
// "scalar-lanes", "avx2-gathers" or "avx512-gathers", for SHA-1 "portable", "sha-ni" or
// "armv8-sha1" (64-bit ARM), for
// Blowfish "generic" or "bmi". Makes the choice if it was not made yet. Empty for an unknown
// algorithm.
NORVANE_API const char* CpuPath(TCpuAlgorithm Algorithm);

// Every algorithm's path, as "vesk=avx2-gathers sha1=sha-ni blowfish=generic".
NORVANE_API std::string CpuPaths();

// Makes Algorithm take the path called Path from now on, in every thread (nullptr or "": the
// library's own choice again). False, and nothing changes, when this build has no such path
// or the processor cannot run it (NORVANE_CPU_DISABLE counts as the processor lacking the
// features it names). Every path gives the same results; this only changes the speed.
NORVANE_API bool SetCpuPath(TCpuAlgorithm Algorithm, const char* Path);

}  // namespace norvane
