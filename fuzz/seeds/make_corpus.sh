#!/usr/bin/env bash
# Rewrites the committed seed corpora (fuzz/corpus/) from the library's own output; inputs
# named regression-* (faults that fuzzing found) are kept. Needs the fuzz preset built:
# cmake --workflow --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/../.."
find fuzz/corpus -type f ! -name "regression-*" -delete 2>/dev/null || true
ASAN_OPTIONS=detect_leaks=0 build/fuzz/fuzz/norvane_make_fuzz_corpus fuzz/corpus
python3 fuzz/seeds/policy_seeds.py fuzz/corpus
find fuzz/corpus -type f | wc -l
