#!/usr/bin/env bash
# The whole test suite on 64-bit ARM Linux under qemu's user-mode emulator on its "max"
# processor (SHA-1 on the ARMv8 instructions), then the known-answer suites again with every
# processor feature turned off (the portable paths): the workflow's two test steps.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh g++-aarch64-linux-gnu qemu-user googletest
cmake --workflow --preset aarch64
