#!/usr/bin/env bash
# The 32-bit Windows build and the export tables of its DLLs. Running its tests needs wine32,
# a large install that the time budget of CI leaves out: scripts/windows32.sh runs them.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh g++-mingw-w64-i686-posix googletest
bash scripts/windows32.sh --build-only
