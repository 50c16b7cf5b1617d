#!/usr/bin/env bash
# The whole test suite on big-endian 64-bit s390x Linux, run under qemu's user-mode emulator.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh g++-s390x-linux-gnu qemu-user googletest
cmake --workflow --preset s390x
