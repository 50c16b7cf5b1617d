#!/usr/bin/env bash
# Fuzz smoke test: builds the libFuzzer targets (clang-16 with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a short while from its seed corpus, two at a
# time. Any crash, sanitizer report, leak or broken property fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh clang-16 libclang-rt-16-dev
echo "== fuzz build"
cmake --workflow --preset fuzz
echo "== fuzz smoke run"
# About 30 s a target where there are cores for several at once; on a 2-core machine 10 s,
# two at a time, so that the step stays within the CI budget.
cores=$(nproc)
if [ "$cores" -ge 6 ]; then seconds=30; else seconds=10; fi
fuzz/run.sh -t "${NORVANE_FUZZ_SECONDS:-$seconds}" -p "${NORVANE_FUZZ_PARALLEL:-$cores}"
