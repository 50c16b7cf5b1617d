#!/usr/bin/env bash
# Checks the dynamic symbols that a built library exports: every one belongs to a public
# family, and every public family is there. The families are those of package/norvane.map;
# nothing of the library's internal units (detail::, internal::) may be exported.
# Usage: check_exports.sh <nm> <library>
set -euo pipefail
nm_tool=$1
lib=$2

# The public families, each an extended regular expression for the name after "norvane::".
families=(
  # Package identity
  HostVersion LibraryName PackageVersion
  # Host layer: what users of the public classes need
  TObject Exception 'E[A-Za-z]*Error' Format IntToStr StrToInt TStream TMemoryStream
  TFileStream TStringList TComponent WriteComponent ReadComponent CpuPath CpuPaths SetCpuPath CpuNamesRefused
  # Block cipher core
  FMem TStaticTable TSBoxes TSubKey TKeySchedule TKeyScheduleSide TVeskCipher XorData
  # Cipher front end
  TZavidizCipher WriteThePack UnWriteThePack
  # The formats' codec
  TByteFormWriter TByteFormReader TLineWriter TLineReader ModeName ModeFromName FormSize
  LineByteFormSize GuessForm RaiseUnknownForm TFormSource TFormTextSink GuessInputForm ParseFormHeader CheckFormSize
  DecodeForm
  # Components
  TDCP_hash TDCP_sha1 TDCP_blockcipher TDCP_blowfish LRot16 RRot16 LRot32 RRot32 XorBlock
)
prefix='^((typeinfo|typeinfo name|vtable) for )?norvane::'
allowed="$prefix($(IFS='|'; echo "${families[*]}"))\\b"
# The C interface: plain C names with the nv_ prefix, and every function that its header
# declares must be there.
allowed="^nv_[a-z0-9_]+\$|$allowed"
c_header=$(cd "$(dirname "$0")/../.." && pwd)/norvane/capi/norvane_c.h
mapfile -t c_functions < <(grep -oE 'NV_CALL nv_[a-z0-9_]+\(' "$c_header" | sed 's/NV_CALL //; s/($//')

# Symbol versions are cut off before demangling, which not every nm does by itself.
symbols=$("$nm_tool" -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' | sed 's/@.*$//' | c++filt)
[ -n "$symbols" ] || { echo "no exported symbols found in $lib"; exit 1; }

status=0
leaks=$(grep -Ev "$allowed" <<<"$symbols" || true)
if [ -n "$leaks" ]; then
  echo "symbols outside the public families in $lib:"
  echo "$leaks" | head -n 40
  status=1
fi
for family in "${families[@]}"; do
  if ! grep -Eq "$prefix$family\\b" <<<"$symbols"; then
    echo "public family missing from $lib: $family"
    status=1
  fi
done
for function in "${c_functions[@]}"; do
  if ! grep -qx "$function" <<<"$symbols"; then
    echo "C function missing from $lib: $function"
    status=1
  fi
done
[ "${#c_functions[@]}" -gt 0 ] || { echo "no C functions found in $c_header"; status=1; }
[ "$status" -eq 0 ] || exit 1
echo "$lib: $(wc -l <<<"$symbols") symbols, all in the public families"
