#!/usr/bin/env bash
# Builds a wheel of the Python package that bundles a built norvane library, for machines
# without the library installed:  python/make_wheel.sh LIBRARY_FILE OUTPUT_DIR
# (for instance build/release/package/libnorvane40.so.2 dist). It compiles the package's
# module (python/src, with the C interface's headers, which it copies beside it) and needs
# Python's headers (python3-dev). Offline: it uses Debian's python3-pip, python3-setuptools
# and python3-wheel, without build isolation. The interpreter
# is PYTHON when set, else the first of python3 on the path and the system's /usr/bin/python3
# that has pip, setuptools and wheel (a python3 of a version manager may lack them).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: make_wheel.sh LIBRARY_FILE OUTPUT_DIR" >&2; exit 2; }
library=$1
output=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/pyproject.toml" "$here/setup.py" "$here/README.md" "$here/norvane" "$here/src" \
  "$work/"
# The licence beside pyproject.toml, where setuptools puts it into the wheel's metadata.
cp "$here/../LICENSE" "$work/LICENSE"
rm -rf "$work/norvane/__pycache__" "$work"/norvane/_native*.so "$work"/norvane/_native*.pyd
# The headers that the module is compiled with, where setup.py looks for them.
project=$(dirname "$here")
for header in norvane/capi/norvane_c.h norvane/export.h norvane/host/secure_wipe.h; do
  mkdir -p "$work/include/$(dirname "$header")"
  cp "$project/$header" "$work/include/$header"
done
mkdir -p "$work/include/norvane/age"
cp "$project/age/norvane/age/norvane_age.h" "$work/include/norvane/age/"
case $library in
  *.dll) cp "$library" "$work/norvane/$(basename "$library")" ;;
  *.dylib) cp "$library" "$work/norvane/libnorvane40.dylib" ;;
  *) cp "$library" "$work/norvane/libnorvane40.so" ;;
esac
if [ -n "${PYTHON:-}" ]; then
  python=$PYTHON
else
  python=
  for candidate in "$(command -v python3 || true)" /usr/bin/python3; do
    if [ -n "$candidate" ] && [ -x "$candidate" ] &&
      "$candidate" -c "import setuptools, wheel, pip" 2>/dev/null; then
      python=$candidate
      break
    fi
  done
  [ -n "$python" ] || {
    echo "make_wheel.sh: no python3 with pip, setuptools and wheel (Debian: python3-pip" \
      "python3-setuptools python3-wheel), or set PYTHON" >&2
    exit 1
  }
fi
mkdir -p "$output"
"$python" -m pip wheel --no-build-isolation --no-deps --wheel-dir "$output" "$work"
