#!/usr/bin/env bash
# Runs the unit tests under valgrind memcheck (ctest -T memcheck) in the memcheck preset's
# Debug build: any invalid access, use of an uninitialised value or leak fails the test.
# Usage: scripts/memcheck.sh [ctest arguments, e.g. -R Vesk]
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
valgrind=$(command -v valgrind) || { echo "valgrind is not installed" >&2; exit 1; }

cmake --preset memcheck
cmake --build --preset memcheck -j"$jobs"

options="--error-exitcode=86 --leak-check=full --show-leak-kinds=definite,indirect"
options+=" --errors-for-leak-kinds=definite,indirect --num-callers=30 --child-silent-after-fork=yes"
# Tests that replace the global operator new must keep their own: malloc and free are still
# watched in the C library, so nothing escapes the check.
options+=" --soname-synonyms=somalloc=nouserintercepts"
options+=" --suppressions=$PWD/scripts/memcheck.supp --gen-suppressions=all"

# Shell-script tests (the export checks, the tool's tests, the install test) would have
# valgrind watch the shell only; the memcheck preset does not build the tool, which the
# sanitizer build checks instead.
exclude='_exports$|^tool\.'

# ctest reads no DartConfiguration.tcl here (the project does not include CTest), so the
# memory checker and its options are given on the command line.
ctest --test-dir build/memcheck -T memcheck -j"$jobs" --timeout 900 --output-on-failure \
  --no-tests=error -E "$exclude" \
  --overwrite MemoryCheckCommand="$valgrind" \
  --overwrite MemoryCheckCommandOptions="$options" "$@" 2>&1 |
  grep -v '^Cannot find file: .*DartConfiguration.tcl$'
