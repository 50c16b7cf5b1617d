#!/usr/bin/env bash
# The tool and files that are not plain files it can read or write: a folder as input, a
# FIFO as output (written through, not replaced), and a disk that fills up, made real with
# a file-size limit (ulimit -f): encrypt and decrypt must then fail (with the status for
# files, 4, when SIGXFSZ is ignored; through the signal otherwise) and leave neither the
# target nor a temporary file behind, and an existing target must stay as it was.
# Usage: tool_files_test.sh NORVANE WORK_DIR
set -uo pipefail
exec < /dev/null  # no case reads the caller's input (a terminal, an open pipe) by mistake
norvane=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export NORVANE_KEY="full disk key"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

head -c 400000 /dev/urandom > plain
"$norvane" encrypt --quiet plain -o enc || fail "encrypt without a limit"
echo "keep me" > keep

# check NAME TARGET COMMAND...: under a 100 KiB limit with SIGXFSZ ignored (the write then
# fails with EFBIG) and with the default action (the signal ends the program).
check() {
  local name=$1 target=$2
  shift 2
  local before
  before=$(cat "$target" 2>/dev/null || echo "(none)")
  (trap '' XFSZ; ulimit -f 100; exec "$norvane" "$@" -o "$target") 2> err.txt
  local status=$?
  [ $status -eq 4 ] || fail "$name: status $status, expected 4 ($(cat err.txt))"
  grep -q "File too large" err.txt || fail "$name: message '$(cat err.txt)'"
  [ "$(cat "$target" 2>/dev/null || echo "(none)")" = "$before" ] || fail "$name: target changed"
  leftovers=$(find . -name '.*norvane-*' | wc -l)
  [ "$leftovers" -eq 0 ] || { fail "$name: temporary file left behind"; find . -name '.*norvane-*' -delete; }
}

# With SIGXFSZ at its default action the signal ends the tool; its temporary file (which
# holds part of the plain text) must go with it.
for args in "decrypt --quiet enc" "encrypt --quiet plain"; do
  # shellcheck disable=SC2086
  (ulimit -f 100; exec "$norvane" $args -o out) 2> err.txt
  status=$?
  [ $status -ne 0 ] || fail "$args past the size limit: status 0"
  [ -e out ] && fail "$args past the size limit: output left behind" && rm -f out
  if [ -n "$(find . -name '.*norvane-*')" ]; then
    fail "$args past the size limit: temporary file left behind"
    find . -name '.*norvane-*' -delete
  fi
done

check "decrypt, new target" out decrypt --quiet enc
check "decrypt, existing target" keep decrypt --quiet enc
check "encrypt, new target" out encrypt --quiet plain
check "encrypt --armor, new target" out encrypt --quiet --armor plain

# A folder as input.
mkdir -p folder
"$norvane" decrypt --quiet folder -o out 2> err.txt
status=$?
[ $status -eq 4 ] || fail "folder input: status $status"
grep -q "folder: Is a directory" err.txt || fail "folder input: message '$(cat err.txt)'"
[ -e out ] && fail "folder input: output left behind"

# A FIFO as output is written through and stays a FIFO.
mkfifo pipe
cat pipe > from-pipe &
reader=$!
"$norvane" decrypt --quiet enc -o pipe || fail "decrypt into a FIFO"
if [ -p pipe ]; then
  wait $reader
  cmp -s from-pipe plain || fail "the FIFO did not carry the plain text"
else
  fail "the FIFO was replaced by a file"
  kill $reader 2>/dev/null
fi

if [ $failures -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "tool file checks passed"
