#!/usr/bin/env bash
# The whole test suite on 32-bit x86 Linux, run through the cross loader.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh g++-i686-linux-gnu googletest
cmake --workflow --preset i686
