#!/usr/bin/env bash
# The new file is synced before it takes the target's name, and the target's folder after:
# the order of the calls under strace. Exits 77 (skipped) where strace is missing or cannot
# trace. Usage: tool_sync_test.sh NORVANE WORK_DIR
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
here=$(cd "$(dirname "$0")" && pwd)
norvane=$(realpath "$1") work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset NORVANE_KEY

command -v strace > /dev/null || { echo "no strace: the order of sync and rename is not checked"; exit 77; }
strace -o /dev/null true 2> /dev/null || { echo "strace cannot trace here"; exit 77; }
printf 'k3y-for-tests\n' > key.txt
K=(--key-file key.txt)
printf '0123456789abcde' > text15
"$norvane" encrypt -q "${K[@]}" text15 -o text15.nv || fail "encrypt of text15"
# LeakSanitizer cannot run under ptrace: a sanitizer build traces without it.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
trace=(strace -f -o trace.txt -e trace=open,openat,fsync,fdatasync,linkat,rename,renameat,renameat2)
mkdir -p out
# CASE|COMMAND ARGS|TARGET
cases=(
  "decrypt, a new target|decrypt -q -j 1 ${K[*]} text15.nv -o out/new|out/new"
  "encrypt, an existing target|encrypt -q ${K[*]} text15 -o out/old|out/old"
  "decrypt --in-place|decrypt -q -j 1 ${K[*]} --in-place out/inplace|out/inplace"
  "a bare name in the current folder|encrypt -q ${K[*]} text15 -o bare|bare"
)
echo old > out/old
cp text15.nv out/inplace
for entry in "${cases[@]}"; do
  IFS='|' read -r name args target <<< "$entry"
  # shellcheck disable=SC2086 # the arguments are words
  "${trace[@]}" "$norvane" $args 2> err.txt || fail "$name: $(cat err.txt)"
  reason=$(python3 "$here/sync_order.py" trace.txt "$target" 2>&1) || fail "$name: $reason"
done
finish "tool sync tests passed"
