#!/usr/bin/env bash
# libnorvane_age exports exactly the functions that its header declares.
# Usage: check_exports.sh LIBRARY HEADER
set -euo pipefail
library=$1 header=$2
exported=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVWi]$/ {print $3}' | sed 's/@.*//' | sort -u)
declared=$(grep -o 'nv_age_[a-z_]*(' "$header" | tr -d '(' | sort -u)
if [ "$exported" != "$declared" ]; then
  echo "exported and declared differ (< exported, > declared):"
  diff <(echo "$exported") <(echo "$declared") | grep '^[<>]' || true
  exit 1
fi
echo "$(wc -l <<<"$exported") functions exported, as declared"
