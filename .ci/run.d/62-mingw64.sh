#!/usr/bin/env bash
# The whole test suite on 64-bit Windows: the libraries as DLLs, the tests under wine64.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh g++-mingw-w64-x86-64-posix wine wine64 googletest
cmake --workflow --preset mingw64
