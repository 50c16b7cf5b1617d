#!/usr/bin/env bash
# Runs the Python package's tests: run_pytest.sh PYTHON BASETEMP TESTS_DIR [PYTEST_ARGS...]
# (ctest sets the environment that tests/python/conftest.py describes). A run in which pytest
# skipped a test ends with status 77, which ctest reports as skipped, after the reasons.
set -uo pipefail
python=$1 basetemp=$2 tests=$3
shift 3
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$python" -m pytest -q -rs -p no:cacheprovider --basetemp="$basetemp" "$tests" "$@" | tee "$log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
# pytest's last line counts them: "12 passed, 1 skipped in 3.0s".
if tail -n 1 "$log" | grep -Eq '(^|[ ,])[0-9]+ skipped'; then
  echo "SKIP: pytest skipped a test (the SKIPPED lines above say why)"
  exit 77
fi
