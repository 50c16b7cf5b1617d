#!/usr/bin/env bash
# The unit tests under valgrind memcheck: the release build's test programs, each run once
# (the release workflow has built them already; nothing is compiled again here).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh valgrind
[ -d build/release ] || cmake --workflow --preset release
bash scripts/memcheck.sh --build-dir build/release
