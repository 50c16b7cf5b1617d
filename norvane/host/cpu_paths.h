// Which implementation each algorithm takes on this processor, for version output, bug
// reports and benchmarks that compare the paths. The own cipher's multi-block runs, SHA-1's
// compression and Blowfish's routines each have a portable implementation and, on x86,
// others built for instruction-set extensions; the library picks one per algorithm when it
// is first used: the path that the environment variable NORVANE_CPU_PATH names for it
// ("vesk=avx2-gathers,sha1=portable"), else by the processor's features (SHA-1, Blowfish)
// or by a short measurement among the paths the processor can run (the own cipher's
// gathers, whose speed the features do not tell). NORVANE_CPU_DISABLE ("avx512,sha_ni")
// makes the library take the processor as lacking the features it names.
#pragma once

#include <string>

#include "norvane/export.h"

namespace norvane {

enum TCpuAlgorithm { caVesk, caSha1, caBlowfish };

// The name of the path Algorithm takes now in this process: for the own cipher
// "scalar-lanes", "avx2-gathers" or "avx512-gathers", for SHA-1 "portable", "ssse3", "avx2",
// "sha-ni" or "armv8-sha1" (64-bit ARM), for Blowfish "generic" or "bmi". Makes the choice if
// it was not made yet. Empty for an unknown algorithm.
NORVANE_API const char* CpuPath(TCpuAlgorithm Algorithm);

// Every algorithm's path, as "vesk=avx2-gathers sha1=sha-ni blowfish=generic".
NORVANE_API std::string CpuPaths();

// Makes Algorithm take the path called Path from now on, in every thread (nullptr or "": the
// path the process started with again, NORVANE_CPU_PATH's or the library's own). False, and nothing
// changes, when this build has no such path or the processor cannot run it (NORVANE_CPU_DISABLE
// counts as the processor lacking the features it names). Every path gives the same results; this
// only changes the speed.
NORVANE_API bool SetCpuPath(TCpuAlgorithm Algorithm, const char* Path);

// What the process did not take of NORVANE_CPU_DISABLE and NORVANE_CPU_PATH, one line each
// ending in a line break, naming the words that are accepted; empty when everything was
// understood and can run. A name nobody knows is passed over, and a path that this
// processor cannot run leaves the algorithm to the library's own choice. The library itself
// never prints these; a program shows them where its user reads them.
NORVANE_API std::string CpuNamesRefused();

}  // namespace norvane
