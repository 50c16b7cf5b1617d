#!/usr/bin/env bash
# The whole test suite on 32-bit Windows, the original platform: both libraries as DLLs built
# with mingw-w64 i686, their export tables and version resources checked, and every test
# program run under Debian's wine32 (the i386 architecture, added here when missing).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh g++-mingw-w64-i686-posix wine wine64 googletest
# The wine server that the tests start lingers a minute; stop it when the suite is done.
trap 'WINEPREFIX=$PWD/build/mingw32/wineprefix wineserver -k 2>/dev/null || true' EXIT
bash scripts/windows32.sh --install
