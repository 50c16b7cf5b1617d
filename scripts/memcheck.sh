#!/usr/bin/env bash
# Runs the unit tests under valgrind memcheck: any invalid access, use of an uninitialised
# value or definite or indirect leak fails the run.
#
#   scripts/memcheck.sh [ctest arguments, e.g. -R core_tests]
#       builds the memcheck preset (Debug -O1, one ctest test per program) and runs
#       ctest -T memcheck there;
#   scripts/memcheck.sh --build-dir build/release
#       builds nothing: runs every GoogleTest program that an existing build registered with
#       ctest, each once, under valgrind (CI does this with the release build).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
valgrind=$(command -v valgrind) || { echo "valgrind is not installed" >&2; exit 1; }

options=(--error-exitcode=86 --leak-check=full --show-leak-kinds=definite,indirect
  --errors-for-leak-kinds=definite,indirect --num-callers=30 --child-silent-after-fork=yes
  # Tests that replace the global operator new keep their own: malloc and free are still
  # watched in the C library, so nothing escapes the check.
  --soname-synonyms=somalloc=nouserintercepts
  "--suppressions=$PWD/scripts/memcheck.supp" --gen-suppressions=all)

# Script tests (the export and header checks, the tool's tests, the install test) would have
# valgrind watch the shell or cmake only; the sanitizer build checks the tool instead.
exclude='_exports$|^tool\.|^package\.'

if [ "${1:-}" = "--build-dir" ]; then
  build=${2:?"--build-dir needs a folder"}
  logs="$(cd "$build" && pwd)/Testing/memcheck"
  rm -rf "$logs" && mkdir -p "$logs"
  # One line per program: its working folder, then the program. The build's own programs
  # only (the GoogleTest programs): scripts and the interpreters and tools that run them
  # (sh, python3, cmake) are not this project's code.
  ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, os, re, sys
build = os.path.realpath(sys.argv[2])
seen = {}
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    if not command or re.search(sys.argv[1], test["name"]) or command[0].endswith("sh"):
        continue
    if not os.path.realpath(command[0]).startswith(build + os.sep):
        continue
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    seen.setdefault(command[0], props.get("WORKING_DIRECTORY", "."))
for program, folder in sorted(seen.items()):
    print(folder + "\t" + program)
' "$exclude" "$build" >"$logs/programs.txt"
  count=$(wc -l <"$logs/programs.txt")
  [ "$count" -gt 0 ] || { echo "no test programs found in $build" >&2; exit 1; }
  echo "memcheck: $count programs from $build, $jobs at a time"
  export valgrind logs
  export options_text="${options[*]}"
  status=0
  # shellcheck disable=SC2016
  tr '\t' '\n' <"$logs/programs.txt" | xargs -d '\n' -n 2 -P "$jobs" bash -c '
    folder=$1 program=$2 log="$logs/$(basename "$program").log"
    read -r -a options <<<"$options_text"
    if (cd "$folder" && "$valgrind" "${options[@]}" "$program" >"$log" 2>&1); then
      echo "memcheck clean: $(basename "$program")"
    else
      echo "memcheck FAILED: $(basename "$program") (log: $log)"; tail -n 60 "$log"; exit 1
    fi' _ || status=1
  exit "$status"
fi

cmake --preset memcheck
cmake --build --preset memcheck -j"$jobs"

# ctest reads no DartConfiguration.tcl here (the project does not include CTest), so the
# memory checker and its options are given on the command line.
ctest --test-dir build/memcheck -T memcheck -j"$jobs" --timeout 900 --output-on-failure \
  --no-tests=error -E "$exclude" \
  --overwrite MemoryCheckCommand="$valgrind" \
  --overwrite MemoryCheckCommandOptions="${options[*]}" "$@" 2>&1 |
  grep -v '^Cannot find file: .*DartConfiguration.tcl$'
