#!/usr/bin/env bash
# Runs the Python package's tests: run_pytest.sh PYTHON BASETEMP TESTS_DIR (ctest sets the
# environment that tests/python/conftest.py describes).
set -euo pipefail
exec "$1" -m pytest -q -p no:cacheprovider --basetemp="$2" "$3"
