#!/usr/bin/env bash
# The whole test suite on 64-bit Windows: the libraries as DLLs and the tool, their version
# resources, the ZIP package built and used, and every test program under wine64.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh g++-mingw-w64-x86-64-posix wine wine64 googletest
# The wine server that the tests start lingers a minute; stop it when the suite is done.
trap 'WINEPREFIX=$PWD/build/mingw64/wineprefix wineserver -k 2>/dev/null || true' EXIT
cmake --workflow --preset mingw64
