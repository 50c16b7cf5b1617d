#!/usr/bin/env bash
# A build without the age writer (Windows, a target without libcrypto): export-age says why,
# whatever its arguments, with its own status 5, and writes nothing.
# Usage: export_age_missing_test.sh NORVANE WORK_DIR
set -uo pipefail
exec < /dev/null  # no case reads the caller's input (a terminal, an open pipe) by mistake
norvane=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
"$norvane" export-age --key-file no.key -r age1x in.nv -o out.age > out.txt 2> err.txt
status=$?
[ $status -eq 5 ] || { echo "FAIL: status $status, not 5: $(cat err.txt)"; exit 1; }
grep -q 'export-age is not available in this build: ' err.txt || { echo "FAIL: message '$(cat err.txt)'"; exit 1; }
[ -e out.age ] && { echo "FAIL: an output was written"; exit 1; }
echo "export-age: missing, as it should be ($(tr -d '\r' < err.txt))"
