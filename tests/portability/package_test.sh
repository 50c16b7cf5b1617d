#!/usr/bin/env bash
# The Windows binary package as a user gets it: CPack makes the ZIP from the build folder, it
# is unpacked into a temporary folder, the example is built against it with the cross compiler
# through find_package (once for each library), and the result runs under wine with the
# package's bin/ as its only DLL folder: the package must carry every DLL it needs.
# Usage: package_test.sh BUILD_DIR EXAMPLES_DIR WORK_DIR CMAKE CPACK GENERATOR TOOLCHAIN
#        WINE_RUN WINE_PREFIX ZIP_NAME
set -uo pipefail
exec < /dev/null  # no case reads the caller's input (a terminal, an open pipe) by mistake
build=$1 examples=$2 work=$3 cmake=$4 cpack=$5 generator=$6 toolchain=$7
wine_run=$8 wine_prefix=$9 zip_name=${10}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

rm -rf "$work"
mkdir -p "$work"
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
zip=$work/cpack/$zip_name.zip
[ -f "$zip" ] || { ls "$work/cpack"; echo "FAIL: no $zip_name.zip"; exit 1; }

# Unpacked somewhere else than the build, as a user would.
unpacked=$(mktemp -d --tmpdir norvane-package-XXXXXX)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && "$cmake" -E tar xf "$zip") || { echo "FAIL: cannot unpack $zip"; exit 1; }
root=$unpacked/$zip_name
[ -d "$root" ] || { echo "FAIL: the archive has no top folder $zip_name"; exit 1; }

for f in bin/libnorvane40.dll bin/libnorvane30.dll lib/libnorvane40.dll.a lib/libnorvane30.dll.a \
  bin/libstdc++-6.dll bin/libwinpthread-1.dll include/norvane/norvane.h include/norvane/export.h \
  lib/cmake/norvane/norvaneConfig.cmake lib/cmake/norvane/norvaneConfigVersion.cmake \
  lib/cmake/norvane/norvaneTargets.cmake share/doc/norvane/README.md share/doc/norvane/LICENSE; do
  [ -f "$root/$f" ] || fail "the package lacks $f"
done
if [ -n "${NORVANE_PACKAGE_TOOL:-}" ]; then
  [ -f "$root/bin/norvane.exe" ] || fail "the package lacks bin/norvane.exe"
fi
# The bindings' sources and the manual as text; no man page, bash completion or Python package,
# which have no use on Windows.
for f in share/norvane/bindings/pascal/Norvane.pas share/norvane/bindings/pascal/NorvaneApi.pas \
  share/norvane/bindings/csharp/Norvane.cs share/norvane/bindings/csharp/NativeMethods.cs \
  share/doc/norvane/norvane.md; do
  [ -f "$root/$f" ] || fail "the package lacks $f"
done
for f in share/man share/bash-completion lib/python3; do
  [ ! -e "$root/$f" ] || fail "the package holds $f, which has no use on Windows"
done
# Nothing of the build's own: no test program, no internal library.
extra=$(cd "$root" && find . -name '*_tests.exe' -o -name 'libnorvane_internal*' -o -name 'libgtest*')
[ -z "$extra" ] || fail "the package holds build-only files: $extra"

for lib in norvane40 norvane30; do
  ex=$work/example-$lib
  if ! "$cmake" -S "$examples" -B "$ex" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dnorvane_DIR="$root/lib/cmake/norvane" \
    -DNORVANE_EXAMPLE_LIBRARY=$lib >"$ex.log" 2>&1 ||
    ! "$cmake" --build "$ex" >>"$ex.log" 2>&1; then
    cat "$ex.log"
    fail "$lib: the example does not build against the package"
    continue
  fi
  # The example's DLL is the package's, not the build's.
  grep -q "$root/lib/cmake/norvane" "$ex/CMakeCache.txt" || fail "$lib: norvane_DIR not used"
  out=$("$wine_run" --prefix="$wine_prefix" --path="$root/bin" "$ex/bin/norvane_example_cbc_sha1.exe" 2>&1)
  rc=$?
  [ $rc -eq 0 ] || fail "$lib: the example exited $rc: $out"
  printf '%s\n' "$out" | tr -d '\r' | grep -qx 'sha1: a557be7d4b6d128ec5d352700b2dff08d6968124' ||
    fail "$lib: the example printed: $out"
done

# The packaged tool runs with the package's DLLs alone.
if [ -n "${NORVANE_PACKAGE_TOOL:-}" ] && [ -f "$root/bin/norvane.exe" ]; then
  printf 'abc' > "$work/abc"
  out=$("$wine_run" --prefix="$wine_prefix" "$root/bin/norvane.exe" sha1 "$work/abc" 2>&1 | tr -d '\r')
  [ "$out" = "a9993e364706816aba3e25717850c26c9cd0d89d  $work/abc" ] ||
    fail "the packaged tool printed: $out"
fi

if [ $failures -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "the package $zip_name.zip holds the DLLs, import libraries, headers and CMake files; the example built against it runs"
