/*
 * Prints a failed check's place and text to stderr and aborts the process.
 */
#include "fuzz/support/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace norvane::fuzz {

void Fail(const char* File, int Line, const char* What) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", File, Line, What);
  std::abort();
}

}  // namespace norvane::fuzz
