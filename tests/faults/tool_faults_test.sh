#!/usr/bin/env bash
# The tool's file paths under a failing system call: for every call number k, the k-th
# file read or write, fsync, close, rename or temporary-file creation fails (fault_io.so).
# Each run either ends with the status for files (4), leaving no output file and no
# temporary file and an existing target as it was, or (when the failed call did not
# matter, such as closing the input) succeeds with the right output. The runs go on until
# one meets no failure at all.
# Usage: tool_faults_test.sh NORVANE FAULT_IO_LIBRARY WORK_DIR
set -uo pipefail
exec < /dev/null  # no case reads the caller's input (a terminal, an open pipe) by mistake
norvane=$1
shim=$2
work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export NORVANE_KEY="fault injection key"
# A sanitizer runtime linked into the tool need not come first among the preloaded ones.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

head -c 300000 /dev/urandom > plain
"$norvane" encrypt --quiet plain -o enc || fail "encrypt without faults"
"$norvane" encrypt --quiet --armor plain -o enc.txt || fail "encrypt --armor without faults"

# sweep NAME EXPECTED TARGET ARGS...: runs the tool with -o TARGET for k = 1, 2, ...
sweep() {
  local name=$1 expected=$2 target=$3
  shift 3
  local k before after status runs=0
  for ((k = 1; k < 2000; ++k)); do
    before=$(sha1sum "$target" 2>/dev/null || echo none)
    NORVANE_FAULT_AT=$k LD_PRELOAD=$shim "$norvane" "$@" -o "$target" 2> err.txt
    status=$?
    runs=$((runs + 1))
    after=$(sha1sum "$target" 2>/dev/null || echo none)
    if [ -n "$(find . -name '.*norvane-*')" ]; then
      fail "$name, call $k: temporary file left behind ($(cat err.txt))"
      find . -name '.*norvane-*' -delete
    fi
    if ! grep -q "norvane-fault:" err.txt; then
      # No call failed: the sweep is over, and this run must have succeeded.
      [ $status -eq 0 ] || fail "$name: status $status without a fault ($(cat err.txt))"
      [ -n "$expected" ] && ! cmp -s "$target" "$expected" && fail "$name: wrong output"
      break
    fi
    if [ $status -eq 0 ]; then
      # The failed call did not matter; the output must be whole.
      [ -n "$expected" ] && ! cmp -s "$target" "$expected" &&
        fail "$name, call $k: success with a wrong output ($(cat err.txt))"
    else
      [ $status -eq 4 ] || fail "$name, call $k: status $status ($(cat err.txt))"
      [ "$after" = "$before" ] || fail "$name, call $k: the target was changed"
    fi
    # Start each run from the same target state.
    if [ "$target" = keep ]; then echo "keep me" > keep; else rm -f "$target"; fi
  done
  [ $runs -gt 2 ] || fail "$name: only $runs runs; the faults did not reach the tool"
  echo "$name: $runs runs"
}

echo "keep me" > keep
sweep "decrypt" plain out decrypt --quiet enc
sweep "decrypt --armor" plain out decrypt --quiet enc.txt
sweep "decrypt over an existing file" "" keep decrypt --quiet enc
sweep "encrypt" "" out encrypt --quiet plain

if [ $failures -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "tool fault checks passed"
