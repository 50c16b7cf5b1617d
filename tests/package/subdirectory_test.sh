#!/usr/bin/env bash
# norvane as part of another project: a small consumer project takes the source tree in
# with add_subdirectory() (tests, benchmarks and tool off), links norvane::norvane40 and
# builds and runs the example program. Installing the consumer installs nothing of norvane's,
# since NORVANE_INSTALL is off below the top level.
# Usage: subdirectory_test.sh SOURCE_DIR WORK_DIR CMAKE CXX GENERATOR CXXFLAGS LDFLAGS
set -euo pipefail
src=$1 work=$2 cmake=$3 cxx=$4 generator=$5 cxxflags=${6:-} ldflags=${7:-}
version=${NORVANE_VERSION:?set to the package version by the test definition}
text="Meet me at the usual place at ten."
digest=$(printf '%s' "$text" | sha1sum | cut -d' ' -f1)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(norvane_consumer LANGUAGES CXX)
set(NORVANE_BUILD_TESTS OFF)
set(NORVANE_BUILD_BENCH OFF)
set(NORVANE_BUILD_TOOLS OFF)
add_subdirectory("$src" norvane)
add_executable(consumer "$src/examples/cbc_sha1.cpp")
target_link_libraries(consumer PRIVATE norvane::norvane40)
install(TARGETS consumer)
CMAKE

"$cmake" -S "$work/consumer" -B "$work/build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >"$work/configure.log" ||
  { cat "$work/configure.log"; fail "configure"; }
"$cmake" --build "$work/build" --parallel 2 >"$work/build.log" ||
  { tail -n 40 "$work/build.log"; fail "build"; }

out=$("$work/build/consumer") || fail "the consumer program failed: $out"
grep -qx "sha1: $digest" <<<"$out" || fail "no digest line 'sha1: $digest' in: $out"
grep -qx "deciphered: $text" <<<"$out" || fail "no round trip in: $out"
grep -qx "library: norvane40 $version" <<<"$out" || fail "not linked to norvane40: $out"

# Nothing of norvane's parts was built or installed beyond the library.
for target in norvane_tool core_tests peers_bench norvane_example_cbc_sha1; do
  if "$cmake" --build "$work/build" --target help 2>/dev/null | grep -qw "$target"; then
    fail "the subdirectory build has the target $target"
  fi
done
"$cmake" --install "$work/build" --prefix "$work/prefix" >"$work/install.log"
[ -x "$work/prefix/bin/consumer" ] || fail "the consumer was not installed"
leftover=$(cd "$work/prefix" && find . -path '*norvane*' | head -n 5)
[ -z "$leftover" ] || fail "installing the consumer installed norvane's files: $leftover"

# A program linked to two copies of the library (the shared one and the internal static one)
# would force or query the paths of one copy while the other does the work: configuring it
# fails.
mkdir -p "$work/both"
sed -e 's/project(norvane_consumer/project(norvane_both/' \
  -e 's/norvane::norvane40)/norvane::norvane40 norvane_internal)/' \
  "$work/consumer/CMakeLists.txt" >"$work/both/CMakeLists.txt"
if "$cmake" -S "$work/both" -B "$work/both-build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  >"$work/both.log" 2>&1; then
  fail "a program linked to norvane40 and norvane_internal configured"
fi
grep -q NORVANE_LIBRARY_COPY "$work/both.log" || { cat "$work/both.log"; fail "configure failed otherwise"; }
echo "subdirectory test passed"
