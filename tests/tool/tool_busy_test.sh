#!/usr/bin/env bash
# Windows: a file that another process holds open without sharing it for a moment (a virus
# scanner, the search indexer, a backup program) is waited for: the tool's replace of a
# target and its opening of an input and a key file succeed once the file is let go.
# Usage: tool_busy_test.sh NORVANE HOLD_FILE WORK_DIR (both programs run as given, through
# the emulator's wrapper scripts under wine).
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
norvane=$1 hold=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset NORVANE_KEY

printf 'k3y-for-tests\n' > key.txt
head -c 100003 /dev/urandom > plain
"$norvane" encrypt -q --key-file key.txt plain -o plain.nv || fail "encrypt"

# held NAME FILE COMMAND...: runs COMMAND while hold_file keeps FILE open for 3 s; the
# command must start while FILE is held (hold_file says so by its READY file) and succeed.
# hold_file says why (a line that begins "hold_file:") whenever it fails itself. On a loaded
# machine wine now and then fails a start before the program's first instruction (the same
# program running when started again): a holder that ended without READY and without such a
# line is started again, twice at most, and said so with what wine printed.
held() {
  local name=$1 file=$2 holder status
  shift 2
  for attempt in 1 2 3; do
    rm -f ready hold-err.txt
    "$hold" "$file" ready 3000 2> hold-err.txt &
    holder=$!
    for _ in $(seq 1 600); do
      [ -e ready ] && break
      kill -0 $holder 2> /dev/null || break
      sleep 0.1
    done
    [ -e ready ] && break
    wait $holder
    status=$?
    holder=
    ! grep -q '^hold_file:' hold-err.txt && [ $attempt -lt 3 ] || break
    echo "$name: hold_file ended (status $status) before it ran; starting it again." \
      "It printed: $(cat hold-err.txt)" >&2
  done
  if [ -z "$holder" ]; then
    fail "$name: hold_file did not open $file (status $status): $(cat hold-err.txt)"
    return
  fi
  [ -e ready ] || fail "$name: hold_file did not open $file within 60 s"
  "$@" 2> err.txt || fail "$name: status $? while $file was held: $(cat err.txt)"
  wait $holder || fail "$name: hold_file failed: $(cat hold-err.txt)"
}

cp plain.nv target
held "replacing a held target" target "$norvane" decrypt -q --key-file key.txt plain.nv -o target
cmp -s plain target || fail "the held target does not hold the text"
held "reading a held input" plain.nv "$norvane" decrypt -q --key-file key.txt plain.nv -o out
cmp -s plain out || fail "the held input was not deciphered"
held "reading a held key file" key.txt "$norvane" decrypt -q --key-file key.txt plain.nv -o out2
cmp -s plain out2 || fail "with a held key file"
no_leftovers "the held files"

finish "all busy-file checks passed"
