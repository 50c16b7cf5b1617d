#!/usr/bin/env bash
# Fails unless the ```pascal block of DOC is the file PASCAL and its ```csharp block the file
# CSHARP (the first block of each language in DOC).
# Usage: doc_examples_check.sh DOC PASCAL CSHARP
set -euo pipefail
doc=$1
status=0
check() {
  local language=$1 file=$2 block
  block=$(awk -v fence="\`\`\`$language" '$0 == fence { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$doc")
  if [ "$block" != "$(cat "$file")" ]; then
    echo "the $language example in $doc differs from $file:"
    diff <(printf '%s\n' "$block") "$file" || true
    status=1
  else
    echo "the $language example in $doc is $file"
  fi
}
check pascal "$2"
check csharp "$3"
exit "$status"
