#!/usr/bin/env bash
# A named input is opened once and its start and end are read once: decrypt and export-age by
# name, both forms, ECB and CBC, -j 1 and -j 3, under strace; the input's first bytes (which
# hold the header) and its last 8 (the IV of a chained mode) are each read by one pread only.
# (Pieces of blocks may be read twice: the pool may run a late one again.) Exits 77 (skipped)
# where strace is missing or cannot trace. Usage: tool_reads_test.sh NORVANE WORK_DIR
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
norvane=$(realpath "$1") work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset NORVANE_KEY NORVANE_AGE_PASSPHRASE

command -v strace > /dev/null || { echo "no strace: the reads are not checked"; exit 77; }
strace -o /dev/null true 2> /dev/null || { echo "strace cannot trace here"; exit 77; }
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
printf 'k3y-for-tests\n' > key.txt
printf 'a passphrase for the test\n' > pass.txt
K=(--key-file key.txt)
head -c 300000 /dev/urandom > plain
for mode in ecb cbc; do
  "$norvane" encrypt -q "${K[@]}" --mode $mode plain -o $mode.nv || fail "encrypt $mode"
  "$norvane" encrypt -q "${K[@]}" --mode $mode -a plain -o $mode.txt || fail "encrypt -a $mode"
done

# checks TRACE NAME: the input NAME opened once, and its offset 0 and its last 8 bytes read by
# one pread64 each.
checks() {
  python3 - "$1" "$2" << 'PY'
import os, re, sys
trace, name = sys.argv[1], sys.argv[2]
ends = {"0": 0, str(os.path.getsize(name) - 8): 0}
fds, opens = set(), 0
for line in open(trace):
    m = re.search(r'openat\(AT_FDCWD, "([^"]*)", [^)]*\) = (\d+)', line)
    if m and m.group(1) == name:
        opens += 1
        fds.add(m.group(2))
        continue
    m = re.search(r'pread64\((\d+), .*, (\d+), (\d+)\) = \d+', line)
    if m and m.group(1) in fds and m.group(3) in ends:
        ends[m.group(3)] += 1
if opens != 1 or any(n > 1 for n in ends.values()):
    print(f"{opens} opens of {name}; preads at the start and the end: {ends}")
    sys.exit(1)
PY
}

for input in ecb.nv cbc.nv ecb.txt cbc.txt; do
  for jobs in 1 3; do
    strace -f -o trace.txt -e trace=openat,pread64 "$norvane" decrypt -q -j $jobs "${K[@]}" \
      $input -o out 2> err.txt || fail "decrypt -j $jobs $input: $(cat err.txt)"
    cmp -s out plain || fail "decrypt -j $jobs $input: the text differs"
    reason=$(checks trace.txt $input) || fail "decrypt -j $jobs $input: $reason"
  done
  strace -f -o trace.txt -e trace=openat,pread64 "$norvane" export-age -q "${K[@]}" -p \
    --passphrase-file pass.txt $input -o out.age 2> err.txt || fail "export-age $input: $(cat err.txt)"
  reason=$(checks trace.txt $input) || fail "export-age $input: $reason"
done
finish "tool read tests passed"
