#!/usr/bin/env bash
# Checks the dynamic symbols that a built library exports: every one must belong to an
# exported family, and every family that has code must be there.
# Usage: check_exports.sh <nm> <library>
set -euo pipefail
nm_tool=$1
lib=$2

# Families that may be exported: the public classes and routines and their type information,
# and the C interface (plain C names with the nv_ prefix).
allowed='^nv_[a-z0-9_]+$|^((typeinfo|typeinfo name|vtable) for )?norvane::(HostVersion|LibraryName|PackageVersion|TObject|Exception|E[A-Za-z]*Error|Format|IntToStr|StrToInt|TStream|TMemoryStream|TFileStream|TStringList|TComponent|WriteComponent|ReadComponent|FMem|TStaticTable|TSBoxes|TSubKey|TKeySchedule|TKeyScheduleSide|TVeskCipher|XorData|TZavidizCipher|WriteThePack|UnWriteThePack|TDCP_hash|TDCP_sha1|TDCP_blockcipher|TDCP_blowfish|LRot16|RRot16|LRot32|RRot32|XorBlock|internal::)'

# Families that must be exported once their sources exist.
required=(HostVersion LibraryName PackageVersion TObject Exception EConvertError EReadError
  TStream TMemoryStream FMem TStaticTable TSBoxes TSubKey TKeySchedule TKeyScheduleSide
  TVeskCipher XorData)
src=$(cd "$(dirname "$0")/../.." && pwd)
[ -e "$src/norvane/frontend" ] && ls "$src"/norvane/frontend/*.cpp >/dev/null 2>&1 &&
  required+=(TZavidizCipher WriteThePack UnWriteThePack)
ls "$src"/norvane/components/*.cpp >/dev/null 2>&1 &&
  required+=(TDCP_hash TDCP_sha1 TDCP_blockcipher TDCP_blowfish LRot16 RRot16 LRot32 RRot32 XorBlock)

# The C interface: every function that its header declares, under its plain name.
c_header=$src/norvane/capi/norvane_c.h
c_functions=()
[ -e "$c_header" ] &&
  mapfile -t c_functions < <(grep -oE 'NV_CALL nv_[a-z0-9_]+\(' "$c_header" | sed 's/NV_CALL //; s/($//')

# Symbol versions are cut off before demangling, which not every nm does by itself.
symbols=$("$nm_tool" -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' | sed 's/@.*$//' | c++filt)
[ -n "$symbols" ] || { echo "no exported symbols found in $lib"; exit 1; }

leaks=$(grep -Ev "$allowed" <<<"$symbols" || true)
if [ -n "$leaks" ]; then
  echo "symbols outside the exported families in $lib:"
  echo "$leaks" | head -n 40
  exit 1
fi
for family in "${required[@]}"; do
  if ! grep -Eq "^((typeinfo|typeinfo name|vtable) for )?norvane::$family\b" <<<"$symbols"; then
    echo "exported family missing from $lib: $family"
    exit 1
  fi
done
for function in "${c_functions[@]}"; do
  grep -qx "$function" <<<"$symbols" || { echo "C function missing from $lib: $function"; exit 1; }
done
echo "$lib: $(wc -l <<<"$symbols") symbols, all in exported families"
