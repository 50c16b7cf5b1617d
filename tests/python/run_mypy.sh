#!/usr/bin/env bash
# Runs the typing check: run_mypy.sh PYTHON SOURCE_DIR CACHE_DIR (see run_mypy.py).
set -euo pipefail
exec "$1" "$(dirname "$0")/run_mypy.py" "$2" "$3"
