#!/usr/bin/env bash
# The 32-bit Windows build (mingw-w64 i686, POSIX threads): both libraries as DLLs, their
# export tables checked, and the whole test suite under a wine that runs 32-bit programs.
#
# Usage: scripts/windows32.sh [--install] [--install-only] [--build-only]
#   --install       add the i386 architecture to dpkg and install wine32 when it is missing
#                   (as root; about 200 packages), then build and run everything
#   --install-only  only that: CI runs it in the background during the first builds
#   --build-only    build and check the export tables, but run no test program
#
# Debian's wine64 alone starts a 32-bit program, prints nothing and exits 0; the wine runner
# (cmake/toolchains/wine-run.sh) refuses that case, so without wine32 the tests fail rather
# than pass unseen.
set -euo pipefail
cd "$(dirname "$0")/.."

install=0
install_only=0
build_only=0
for a in "$@"; do
  case $a in
    --install) install=1 ;;
    --install-only) install=1 install_only=1 ;;
    --build-only) build_only=1 ;;
    *) echo "usage: scripts/windows32.sh [--install] [--install-only] [--build-only]" >&2; exit 2 ;;
  esac
done

if [ $install = 1 ] &&
  ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  # The architecture must be known before the package lists are fetched.
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  echo "installing: wine32:i386"
  for try in 1 2 3; do
    if apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wine32:i386; then
      break
    fi
    [ "$try" -lt 3 ] || exit 1
    echo "install failed (try $try of 3); again in 10 s" >&2
    sleep 10
  done
fi
[ $install_only = 1 ] && exit 0

jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
cmake --preset mingw32
cmake --build --preset mingw32 -j"$jobs"

objdump=i686-w64-mingw32-objdump
for dll in build/mingw32/bin/libnorvane40.dll build/mingw32/bin/libnorvane30.dll; do
  bash tests/portability/check_dll_exports.sh "$objdump" "$dll"
done

if [ $build_only = 1 ]; then
  echo "32-bit Windows: built, export tables checked; tests not run (--build-only)"
  exit 0
fi
ctest --preset mingw32 -j"$jobs"
