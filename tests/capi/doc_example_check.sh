#!/usr/bin/env bash
# Fails unless the ```c block of DOC after its heading "A complete example" is the file EXAMPLE.
# Usage: doc_example_check.sh DOC EXAMPLE
set -euo pipefail
doc=$1 example=$2
block=$(awk '/^## A complete example/ { section = 1 }
  section && /^```c$/ { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }' "$doc")
if [ "$block" != "$(cat "$example")" ]; then
  echo "the example in $doc differs from $example:"
  diff <(printf '%s\n' "$block") "$example" || true
  exit 1
fi
echo "the example in $doc is $example"
