#!/usr/bin/env bash
# Benchmark smoke test: the peer benchmark (with Botan and Crypto++ installed, so that their
# rows compile too) builds and runs one short iteration of every row, and the table script
# formats its output. Timings here mean nothing; docs/performance.md has the real run.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash .ci/install-packages.sh libbotan-2-dev libcrypto++-dev

# A build directory of its own, so that the optional peers are looked up afresh.
cmake -S . -B build/bench-smoke -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVANE_WERROR=ON \
  -DNORVANE_BUILD_TESTS=OFF -DNORVANE_BUILD_TOOLS=OFF -DNORVANE_BUILD_EXAMPLES=OFF
cmake --build build/bench-smoke --target peers_bench
python3 scripts/bench.py --build-dir build/bench-smoke --repetitions 1 --min-time 0.001
