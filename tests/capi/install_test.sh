#!/usr/bin/env bash
# Installs the package into a temporary prefix, then builds and runs the C example against it
# (find_package with norvane40 and norvane30, and pkg-config), and installs the Python
# package three ways: what cmake --install put there, and the two install blocks of
# docs/python.md as they stand (a venv with the package alone, a wheel that bundles the
# library through python/make_wheel.sh).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR CMAKE CC GENERATOR LDFLAGS [PYTHON]
set -euo pipefail
build=$1 source=$2 work=$3 cmake=$4 cc=$5 generator=$6 ldflags=${7:-} python=${8:-}
version=${NORVANE_VERSION:?set to the package version by the test definition}
digest=a557be7d4b6d128ec5d352700b2dff08d6968124  # SHA-1 of the example's text

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
[ -f "$prefix/include/norvane/capi/norvane_c.h" ] || fail "norvane_c.h not installed"
libdir=$(dirname "$(find "$prefix" -name 'libnorvane40.so' -path '*/lib*/libnorvane40.so' | grep -v python | head -n 1)")

check_output() {  # the example's output for library $2 in file $1
  grep -qx "$2 $version" "$1" || fail "$2: wrong library in $(cat "$1")"
  grep -qx "text: Meet me at the usual place at ten." "$1" || fail "$2: text not restored"
  grep -qx "sha1: $digest" "$1" || fail "$2: wrong digest"
  grep -q "short key: NV_E_EXCEPTION (WARNING!: Zavidiz Cypher requires a key" "$1" ||
    fail "$2: the library's message is missing"
}

for lib in norvane40 norvane30; do
  "$cmake" -S "$source/examples/c" -B "$work/cmake-$lib" -G "$generator" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_PREFIX_PATH="$prefix" -DNORVANE_EXAMPLE_LIBRARY=$lib \
    >"$work/cmake-$lib.log" || { cat "$work/cmake-$lib.log"; fail "configure with $lib"; }
  "$cmake" --build "$work/cmake-$lib" >>"$work/cmake-$lib.log" ||
    { cat "$work/cmake-$lib.log"; fail "build with $lib"; }
  LD_LIBRARY_PATH=$libdir "$work/cmake-$lib/norvane_c_example" >"$work/out-$lib.txt" ||
    fail "the example linked to $lib failed"
  check_output "$work/out-$lib.txt" $lib
done

# pkg-config, compiled as C99 with warnings as errors.
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -Werror "$source/examples/c/c_api_example.c" \
  $(pkg-config --cflags --libs norvane) $ldflags -o "$work/pkg-config-example" ||
  fail "pkg-config build"
LD_LIBRARY_PATH=$libdir "$work/pkg-config-example" >"$work/out-pkg.txt" || fail "pkg-config run"
check_output "$work/out-pkg.txt" norvane40
# docs/c-api.md's pkg-config block as written, on the example as app.c, with this compiler
# as cc.
mkdir -p "$work/doc-cc/bin"
cp "$source/examples/c/c_api_example.c" "$work/doc-cc/app.c"
ln -sf "$(command -v "$cc")" "$work/doc-cc/bin/cc"
python3 "$source/tests/docs/doc_blocks.py" extract "$source/docs/c-api.md" capi.install \
  > "$work/doc-cc/block.sh" || fail "docs/c-api.md's block"
(cd "$work/doc-cc" && PATH="$work/doc-cc/bin:$PATH" bash -eu block.sh) > "$work/doc-cc.log" 2>&1 ||
  { cat "$work/doc-cc.log"; fail "docs/c-api.md's pkg-config block as written"; }
LD_LIBRARY_PATH=$libdir "$work/doc-cc/a.out" >"$work/out-doc-cc.txt" || fail "the program of docs/c-api.md's block"
check_output "$work/out-doc-cc.txt" norvane40

# Without a Python that has pip, setuptools and wheel the Python part cannot run: the test
# then ends as skipped (77), not passed.
[ -n "$python" ] || {
  echo "SKIP: no Python given (none with pip, setuptools, wheel and venv: Debian python3-pip python3-setuptools python3-wheel python3-venv; or a sanitizer build): the Python installs are not tried; the C consumers passed"
  exit 77
}
probe='import norvane; assert norvane.sha1("abc").hexdigest() == "a9993e364706816aba3e25717850c26c9cd0d89d"; print(norvane.library_path())'

# The package that cmake --install put under the prefix, with its link to the library.
site=$(cd "$(dirname "$(find "$prefix" -name __init__.py -path '*/norvane/__init__.py' | head -n 1)")/.." && pwd)
env -u NORVANE_LIBRARY PYTHONPATH="$site" "$python" -c "$probe" >"$work/py-installed.txt" ||
  fail "the installed Python package did not load its library"
grep -q "$site/norvane/libnorvane40.so" "$work/py-installed.txt" ||
  fail "the installed Python package loaded $(cat "$work/py-installed.txt")"

# The blocks of docs/python.md's "Installing" as a user runs them: each in a fresh folder
# beside a copy of python/ and the built library where the doc names it, offline, with
# another python3 first on the path that lacks Debian's packages (as pyenv's or conda's
# would): the blocks name the interpreter they need.
blocks=$work/doc-blocks
mkdir -p "$blocks"
"$python" - "$source/docs/python.md" "$blocks" <<'PY'
import re, sys
doc = open(sys.argv[1]).read()
section = doc[doc.index("## Installing"):doc.index("\n## ", doc.index("## Installing") + 1)]
found = re.findall(r"```sh\n(.*?)\n```", section, re.S)
assert len(found) == 2, found
for index, block in enumerate(found):
    open(f"{sys.argv[2]}/block{index}.sh", "w").write("set -eux\n" + block + "\n")
PY
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "python3 of the path: not the interpreter the docs name" >&2\nexit 1\n' > "$work/bin/python3"
chmod +x "$work/bin/python3"
for index in 0 1; do
  folder=$work/doc-install-$index
  mkdir -p "$folder/build/release/package"
  cp -r "$source/python" "$folder/python"
  cp "$source/LICENSE" "$folder/LICENSE"
  # The headers of the C interface that the module is compiled with, as in a checkout.
  mkdir -p "$folder/age"
  cp -r "$source/norvane" "$folder/norvane"
  cp -r "$source/age/norvane" "$folder/age/norvane"
  rm -rf "$folder/python/norvane/__pycache__"
  ln -s "$libdir/libnorvane40.so.${version%%.*}" "$folder/build/release/package/libnorvane40.so.${version%%.*}"
  (cd "$folder" && env -u NORVANE_LIBRARY -u PYTHON PATH="$work/bin:$PATH" \
    bash "$blocks/block$index.sh") >"$work/doc-install-$index.log" 2>&1 ||
    { cat "$work/doc-install-$index.log"; fail "docs/python.md's install block $index"; }
  [ -f "$folder"/.venv/lib/python3*/site-packages/norvane/py.typed ] ||
    fail "py.typed not installed by block $index"
done
NORVANE_LIBRARY=$libdir/libnorvane40.so "$work/doc-install-0/.venv/bin/python" -c "$probe" \
  >/dev/null || fail "the package alone with NORVANE_LIBRARY"

# The wheel names its platform and needs nothing else.
wheel=$(ls "$work"/doc-install-1/dist/norvane-$version-cp311-abi3-*.whl)
case $wheel in *-any.whl) fail "a wheel with a library must name its platform: $wheel" ;; esac
"$python" - "$wheel" <<'PY' || fail "the wheel does not carry the licence"
import sys, zipfile
wheel = zipfile.ZipFile(sys.argv[1])
names = [n for n in wheel.namelist() if n.endswith("LICENSE")]
assert names and b"BSD 2-Clause License" in wheel.read(names[0]), wheel.namelist()
metadata = [n for n in wheel.namelist() if n.endswith(".dist-info/METADATA")][0]
assert b"License: BSD-2-Clause" in wheel.read(metadata), wheel.read(metadata)
PY
(cd / && env -u NORVANE_LIBRARY -u LD_LIBRARY_PATH "$work/doc-install-1/.venv/bin/python" \
  -c "$probe") >"$work/py-wheel.txt" || fail "the wheel's package did not load its bundled library"
grep -q "site-packages/norvane/libnorvane40.so" "$work/py-wheel.txt" ||
  fail "wheel loaded $(cat "$work/py-wheel.txt")"
echo "install test passed: C through find_package and pkg-config, Python three ways"
