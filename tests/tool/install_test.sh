#!/usr/bin/env bash
# Installs the package into a temporary prefix, then builds and runs the example against
# it: with find_package (linking norvane40, then norvane30) and with pkg-config.
# Usage: install_test.sh BUILD_DIR EXAMPLES_DIR WORK_DIR CMAKE CXX GENERATOR CXXFLAGS LDFLAGS
set -euo pipefail
exec < /dev/null  # no case reads the caller's input (a terminal, an open pipe) by mistake
build=$1 examples=$2 work=$3 cmake=$4 cxx=$5 generator=$6 cxxflags=${7:-} ldflags=${8:-}
version=${NORVANE_VERSION:?set to the package version by the test definition}
soversion=${version%%.*}  # the libraries' SOVERSION is the major version
text="Meet me at the usual place at ten."
digest=$(printf '%s' "$text" | sha1sum | cut -d' ' -f1)

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What the prefix must hold.
libdir=$(dirname "$(find "$prefix" -name 'libnorvane40.so' | head -n 1)")
[ -n "$libdir" ] && [ "$libdir" != . ] || fail "libnorvane40.so not installed"
for f in include/norvane/export.h include/norvane/norvane.h \
  include/norvane/frontend/zavidiz_cipher.h include/norvane/components/dcp_sha1.h \
  include/norvane/core/vesk_cipher.h include/norvane/host/stream.h bin/norvane; do
  [ -e "$prefix/$f" ] || fail "$f not installed"
done
for lib in norvane40 norvane30; do
  [ -L "$libdir/lib$lib.so.$soversion" ] || fail "lib$lib.so.$soversion (the SOVERSION link) not installed"
  [ -f "$libdir/pkgconfig/$lib.pc" ] || fail "$lib.pc not installed"
done
[ -f "$libdir/pkgconfig/norvane.pc" ] || fail "norvane.pc not installed"
for f in norvaneConfig.cmake norvaneConfigVersion.cmake norvaneTargets.cmake; do
  [ -f "$libdir/cmake/norvane/$f" ] || fail "$f not installed"
done
# The licence with the files, and named in the package files.
for f in LICENSE CHANGELOG.md SECURITY.md; do
  [ -f "$prefix/share/doc/norvane/$f" ] || fail "share/doc/norvane/$f not installed"
done
for f in "$libdir/cmake/norvane/norvaneConfig.cmake" "$libdir"/pkgconfig/norvane*.pc; do
  grep -qx '# SPDX-License-Identifier: BSD-2-Clause' "$f" || fail "$f names no licence"
done
soname=$(objdump -p "$libdir/libnorvane40.so" | awk '/SONAME/ {print $2}')
[ "$soname" = "libnorvane40.so.$soversion" ] || fail "SONAME is '$soname'"

# The man page, written from the manual, and bash completion.
man_page=$prefix/share/man/man1/norvane.1
[ -f "$man_page" ] || fail "share/man/man1/norvane.1 not installed"
grep -q '^\.TH NORVANE 1' "$man_page" || fail "norvane.1 is not a man page"
grep -q -- 'openssl rand \\-base64 32' "$man_page" || fail "norvane.1 is not the manual's text"
skipped=
if command -v man > /dev/null; then
  MANPATH=$prefix/share/man man -w norvane > /dev/null 2>&1 || fail "man norvane does not find the page"
  MANWIDTH=80 man -l "$man_page" 2> /dev/null | grep -q 'EXIT STATUS' || fail "man -l norvane.1"
else
  skipped="man is not installed (Debian: man-db): 'man norvane' is not tried"
fi
completion=$prefix/share/bash-completion/completions/norvane
[ -f "$completion" ] || fail "bash completion not installed"
words=$(bash -c 'source "$1"; COMP_WORDS=(norvane enc); COMP_CWORD=1; _norvane; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$words" = encrypt ] || fail "completion of 'norvane enc': '$words'"
words=$(bash -c 'source "$1"; COMP_WORDS=(norvane sha1 --ze); COMP_CWORD=2; _norvane; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$words" = --zero ] || fail "completion of 'norvane sha1 --ze': '$words'"

# The installed tool finds its library without help.
"$prefix/bin/norvane" --version | grep -q 'library norvane40' || fail "installed tool --version"
NORVANE_KEY=installed-key "$prefix/bin/norvane" demo > "$work/demo.txt" || fail "installed demo"

check_run() {
  local program=$1 library=$2 out
  out=$("$program") || fail "$program failed"
  grep -qx "sha1: $digest" <<< "$out" || fail "$program: no digest line 'sha1: $digest' in: $out"
  grep -qx "deciphered: $text" <<< "$out" || fail "$program: no round trip"
  grep -qx "library: $library $version" <<< "$out" || fail "$program: not linked to $library"
}

# find_package, for each of the two libraries.
for lib in norvane40 norvane30; do
  "$cmake" -S "$examples" -B "$work/find-$lib" -G "$generator" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DNORVANE_EXAMPLE_LIBRARY="$lib" > "$work/find-$lib.log"
  "$cmake" --build "$work/find-$lib" >> "$work/find-$lib.log"
  check_run "$work/find-$lib/norvane_example_cbc_sha1" "$lib"
done

# pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion norvane)" = "$version" ] || fail "pkg-config --modversion norvane"
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $cxxflags "$examples/cbc_sha1.cpp" -o "$work/pc-example" \
  $(pkg-config --cflags --libs norvane) $ldflags
LD_LIBRARY_PATH=$libdir check_run "$work/pc-example" norvane40
# Without the prefix in the loader's path (or ldconfig run for it) such a program does not
# start, as the README says where it describes the install.
if env -u LD_LIBRARY_PATH "$work/pc-example" > /dev/null 2> "$work/pc-alone.txt"; then
  fail "a program linked through pkg-config started without the prefix in the loader's path"
fi
grep -q "libnorvane40.so.$soversion: cannot open shared object file" "$work/pc-alone.txt" ||
  fail "pkg-config program without LD_LIBRARY_PATH: $(cat "$work/pc-alone.txt")"
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $cxxflags "$examples/cbc_sha1.cpp" -o "$work/pc-example30" \
  $(pkg-config --cflags --libs norvane30) $ldflags
LD_LIBRARY_PATH=$libdir check_run "$work/pc-example30" norvane30
# The manual's pkg-config block (THE INSTALLED PACKAGE) as written, on the example as app.cpp,
# with this compiler as c++.
mkdir -p "$work/doc-cxx/bin"
cp "$examples/cbc_sha1.cpp" "$work/doc-cxx/app.cpp"
ln -sf "$(command -v "$cxx")" "$work/doc-cxx/bin/c++"
python3 "$examples/../tests/docs/doc_blocks.py" extract "$examples/../docs/norvane.md" tool.install \
  > "$work/doc-cxx/block.sh" || fail "the manual's pkg-config block"
(cd "$work/doc-cxx" && PATH="$work/doc-cxx/bin:$PATH" bash -eu block.sh) > "$work/doc-cxx.log" 2>&1 ||
  { cat "$work/doc-cxx.log"; fail "the manual's pkg-config block as written"; }
LD_LIBRARY_PATH=$libdir check_run "$work/doc-cxx/a.out" norvane40

if [ -n "$skipped" ]; then
  echo "SKIP: $skipped; everything else passed"
  exit 77
fi
echo "install test passed"
