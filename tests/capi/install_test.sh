#!/usr/bin/env bash
# Installs the package into a temporary prefix, then builds and runs the C example against it
# (find_package with norvane40 and norvane30, and pkg-config), and installs the Python
# package three ways: what cmake --install put there, pip from the sources, and a wheel that
# bundles the library (python/make_wheel.sh).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR CMAKE CC GENERATOR LDFLAGS [PYTHON]
set -euo pipefail
build=$1 source=$2 work=$3 cmake=$4 cc=$5 generator=$6 ldflags=${7:-} python=${8:-}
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
  grep -qx "$2 1.0.0" "$1" || fail "$2: wrong library in $(cat "$1")"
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

[ -n "$python" ] || { echo "C consumers passed (no Python given)"; exit 0; }
probe='import norvane; assert norvane.sha1("abc").hexdigest() == "a9993e364706816aba3e25717850c26c9cd0d89d"; print(norvane.library_path())'

# The package that cmake --install put under the prefix, with its link to the library.
site=$(cd "$(dirname "$(find "$prefix" -name __init__.py -path '*/norvane/__init__.py' | head -n 1)")/.." && pwd)
env -u NORVANE_LIBRARY PYTHONPATH="$site" "$python" -c "$probe" >"$work/py-installed.txt" ||
  fail "the installed Python package did not load its library"
grep -q "$site/norvane/libnorvane40.so" "$work/py-installed.txt" ||
  fail "the installed Python package loaded $(cat "$work/py-installed.txt")"

# pip from a copy of the sources (pip builds inside the folder it is given), offline, then
# NORVANE_LIBRARY names the library.
mkdir -p "$work/python-src"
cp -r "$source/python/pyproject.toml" "$source/python/setup.py" "$source/python/README.md" \
  "$source/python/norvane" "$work/python-src/"
"$python" -m pip install --quiet --no-build-isolation --no-deps --no-index --target "$work/pip" \
  "$work/python-src" >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; fail "pip install ./python"; }
[ -f "$work/pip/norvane/py.typed" ] || fail "py.typed not installed by pip"
NORVANE_LIBRARY=$libdir/libnorvane40.so PYTHONPATH="$work/pip" "$python" -c "$probe" \
  >/dev/null || fail "pip-installed package with NORVANE_LIBRARY"

# A wheel that bundles the library needs nothing else.
PYTHON=$python bash "$source/python/make_wheel.sh" "$libdir/libnorvane40.so.1" "$work/wheel" \
  >"$work/wheel.log" 2>&1 || { cat "$work/wheel.log"; fail "make_wheel.sh"; }
wheel=$(ls "$work"/wheel/norvane-1.0.0-py3-none-*.whl)
case $wheel in *-any.whl) fail "a wheel with a library must name its platform: $wheel" ;; esac
"$python" -m pip install --quiet --no-deps --no-index --target "$work/wheel-site" "$wheel" \
  >"$work/wheel-install.log" 2>&1 || { cat "$work/wheel-install.log"; fail "installing the wheel"; }
env -u NORVANE_LIBRARY -u LD_LIBRARY_PATH PYTHONPATH="$work/wheel-site" "$python" -c "$probe" \
  >"$work/py-wheel.txt" || fail "the wheel's package did not load its bundled library"
grep -q "wheel-site/norvane/libnorvane40.so" "$work/py-wheel.txt" || fail "wheel loaded $(cat "$work/py-wheel.txt")"
echo "install test passed: C through find_package and pkg-config, Python three ways"
