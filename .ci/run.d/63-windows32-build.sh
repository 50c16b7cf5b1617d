#!/usr/bin/env bash
# 32-bit Windows, the original platform: both libraries as DLLs and the test programs built
# with mingw-w64 i686, and the DLLs' export tables checked. The tests need a wine with 32-bit
# support, which a fresh machine lacks; scripts/windows32.sh --install runs them by hand.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh g++-mingw-w64-i686-posix googletest
bash scripts/windows32.sh --build-only
