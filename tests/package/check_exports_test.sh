#!/usr/bin/env bash
# The export check itself: it passes the built library and fails it once the symbol table
# holds an internal name or lacks a public family.
# Usage: check_exports_test.sh <nm> <library> <work dir>
set -euo pipefail
nm_tool=$1 lib=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
"$nm_tool" -D --defined-only "$lib" >"$work/real"

# case name | extra line for the table | pattern of lines to drop from it
cases=(
  "internal switch|0000000000001000 T _ZN7norvane8internal14HaveWideBlocksEv|^$"
  "detail unit|0000000000001000 T _ZN7norvane6detail11CpuFeaturesEv|^$"
  "helper outside norvane|0000000000001000 T _Z11HelperOfOurv|^$"
  "missing family||N7norvane11TVeskCipher"
)

bash "$here/check_exports.sh" "$nm_tool" "$lib" >/dev/null || {
  echo "FAIL: the built library does not pass the check"
  exit 1
}
status=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name extra drop <<<"$entry"
  { grep -v -- "$drop" "$work/real" || true; [ -z "$extra" ] || echo "$extra"; } >"$work/table"
  printf '#!/bin/sh\ncat "%s"\n' "$work/table" >"$work/nm"
  chmod +x "$work/nm"
  if bash "$here/check_exports.sh" "$work/nm" "$lib" >"$work/out" 2>&1; then
    echo "FAIL: $name: the check passed"
    status=1
  else
    echo "ok: $name: $(head -n 1 "$work/out")"
  fi
done
exit "$status"
