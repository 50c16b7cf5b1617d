#!/usr/bin/env bash
# Benchmark smoke test: the peer benchmark (with Botan and Crypto++ installed, so that their
# rows compile too) builds and runs one short iteration of every row, and the table script
# formats its output; the Python package's comparison with hashlib and pycryptodome runs
# once, briefly. Timings here mean nothing; docs/performance.md has the real run.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The peers were installed before the release build (.ci/run), so that build's benchmark
# already has their rows; it is reused here instead of building the library again.
bash .ci/install-packages.sh libbotan-2-dev libcrypto++-dev python3-pycryptodome python3-matplotlib
cmake --build --preset release --target peers_bench norvane_python_native
python3 scripts/bench.py --build-dir build/release --repetitions 1 --min-time 0.001
NORVANE_LIBRARY=build/release/package/libnorvane40.so PYTHONPATH=build/release/python \
  /usr/bin/python3 python/benchmarks/compare_peers.py --quick
# A filter that matches no row ends with one line that says so, not with a traceback.
if python3 scripts/bench.py --build-dir build/release --filter 'no-such-row' 2> build/bench-no-row.txt; then
  echo "bench.py --filter with no match succeeded" >&2 && exit 1
fi
grep -q '^bench.py: no benchmark matched' build/bench-no-row.txt ||
  { cat build/bench-no-row.txt >&2; exit 1; }
# decrypt -j under load: the script runs (two cores, one busy, 8 MiB, one round).
bash bench/jobs_under_load.sh build/release/tools/norvane 2 8 1
