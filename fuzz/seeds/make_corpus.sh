#!/usr/bin/env bash
# Rewrites the committed seed corpora (fuzz/corpus/) from the library's own output. Needs the
# fuzz preset built: cmake --workflow --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/../.."
rm -rf fuzz/corpus
ASAN_OPTIONS=detect_leaks=0 build/fuzz/fuzz/norvane_make_fuzz_corpus fuzz/corpus
find fuzz/corpus -type f | wc -l
