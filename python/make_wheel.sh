#!/usr/bin/env bash
# Builds a wheel of the Python package that bundles a built norvane library, for machines
# without the library installed:  python/make_wheel.sh LIBRARY_FILE OUTPUT_DIR
# (for instance build/release/package/libnorvane40.so.1 dist). Offline: it uses Debian's
# python3-pip, python3-setuptools and python3-wheel, without build isolation; PYTHON names
# another interpreter than python3.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: make_wheel.sh LIBRARY_FILE OUTPUT_DIR" >&2; exit 2; }
library=$1
output=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$here/pyproject.toml" "$here/setup.py" "$here/README.md" "$here/norvane" "$work/"
rm -rf "$work/norvane/__pycache__"
case $library in
  *.dll) cp "$library" "$work/norvane/$(basename "$library")" ;;
  *.dylib) cp "$library" "$work/norvane/libnorvane40.dylib" ;;
  *) cp "$library" "$work/norvane/libnorvane40.so" ;;
esac
mkdir -p "$output"
"${PYTHON:-python3}" -m pip wheel --no-build-isolation --no-deps --wheel-dir "$output" "$work"
