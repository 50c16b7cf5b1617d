#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp' | grep -v '^norvane/core/static_table_data.cpp$')
[ ${#files[@]} -eq 0 ] || clang-format --dry-run -Werror "${files[@]}"
