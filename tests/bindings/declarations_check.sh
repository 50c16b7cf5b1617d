#!/usr/bin/env bash
# Fails unless the Pascal unit and the C# declarations match the C header one to one: every
# function of HEADER declared in both (and no other nv_ function), every numeric or text
# constant NV_* of HEADER defined in both with the same value (NV_API_VERSION is
# NORVANE_API_VERSION in Pascal, whose names ignore case).
# Usage: declarations_check.sh HEADER PASCAL_API CSHARP_NATIVE
set -euo pipefail
header=$1 pascal=$2 csharp=$3
status=0

# Function names.
c_functions=$(grep -oE '^NV_API [^(]*[^a-z0-9_]nv_[a-z0-9_]+\(' "$header" |
  grep -oE 'nv_[a-z0-9_]+\($' | tr -d '(' | sort -u)
pascal_functions=$(grep -oiE '^function nv_[a-z0-9_]+' "$pascal" | awk '{ print $2 }' | sort -u)
csharp_functions=$(grep -oE 'static extern [^(]* nv_[a-z0-9_]+\(' "$csharp" |
  grep -oE 'nv_[a-z0-9_]+\($' | tr -d '(' | sort -u)

# Constants as NAME=VALUE: numbers without parentheses, texts without their quotes.
c_constants=$(sed -nE 's/^#define (NV_[A-Z0-9_]+) +\(?(-?[0-9]+)\)?( .*)?$/\1=\2/p;
  s/^#define (NV_[A-Z0-9_]+) +"([^"]*)".*$/\1=\2/p' "$header" | sort -u)
pascal_constants=$(sed -nE "s/^ *(NV_[A-Z0-9_]+|NORVANE_API_VERSION) = (-?[0-9]+);.*$/\1=\2/p;
  s/^ *(NV_[A-Z0-9_]+) = '([^']*)';.*$/\1=\2/p" "$pascal" |
  sed 's/^NORVANE_API_VERSION=/NV_API_VERSION=/' | sort -u)
csharp_constants=$(sed -nE 's/^ *internal const [a-z]+ (NV_[A-Z0-9_]+) = (-?[0-9]+);.*$/\1=\2/p;
  s/^ *internal const string (NV_[A-Z0-9_]+) = "([^"]*)";.*$/\1=\2/p' "$csharp" | sort -u)

compare() {
  local what=$1 file=$2 expected=$3 got=$4
  if [ -z "$expected" ]; then
    echo "no $what found in $header"
    status=1
    return
  fi
  if [ "$expected" != "$got" ]; then
    echo "$file: its $what differ from $header (< header, > binding):"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") | grep '^[<>]' || true
    status=1
  else
    echo "$file: $(printf '%s\n' "$expected" | wc -l) $what, as in the header"
  fi
}
compare functions "$pascal" "$c_functions" "$pascal_functions"
compare functions "$csharp" "$c_functions" "$csharp_functions"
compare constants "$pascal" "$c_constants" "$pascal_constants"
compare constants "$csharp" "$c_constants" "$csharp_constants"
exit "$status"
