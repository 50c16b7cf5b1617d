#!/usr/bin/env bash
# The unit tests under valgrind memcheck.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh valgrind
bash scripts/memcheck.sh
