#!/usr/bin/env bash
# Checks the export table of a Windows DLL against the public families of the ELF check,
# with no allowance for the library's internal units: the DLL's exports are listed with
# objdump and handed to ../package/check_exports.sh in the shape that nm gives it.
# Usage: check_dll_exports.sh <objdump> <dll>
set -euo pipefail
objdump_tool=$1
dll=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The [Ordinal/Name Pointer] table of objdump -p holds one exported name a line.
"$objdump_tool" -p "$dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  awk 'NR > 1 && NF >= 3 { print "0 T " $NF }' >"$work/all"
[ -s "$work/all" ] || { echo "no export table found in $dll"; exit 1; }

# g++ for mingw exports the type information of std::exception with that of every exported
# class derived from it (norvane::Exception): a compiler artifact, not one of ours, and the
# only name outside the norvane families that is let through.
grep -v ' _ZTISt9exception$' "$work/all" >"$work/exports" || true

printf '#!/bin/sh\ncat "%s"\n' "$work/exports" >"$work/nm"
chmod +x "$work/nm"
bash "$here/../package/check_exports.sh" "$work/nm" "$dll"
