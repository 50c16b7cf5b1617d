#!/usr/bin/env bash
# Runs one binding's test program in a fresh work folder:
#   run_binding_test.sh WORK [--mono MONO] [--library-dir DIR] PROGRAM VECTORS REFERENCE TOOL
# (the program gets WORK as its last argument; --library-dir goes before LD_LIBRARY_PATH, for
# mono, which finds the library by name), or reports a skipped test with its reason:
#   run_binding_test.sh --skip REASON
set -euo pipefail
if [ "$1" = "--skip" ]; then
  echo "skipped: $2"
  exit 77
fi
work=$1
shift
launcher=()
if [ "$1" = "--mono" ]; then
  launcher=("$2")
  shift 2
fi
if [ "$1" = "--library-dir" ]; then
  export LD_LIBRARY_PATH="$2${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
  shift 2
fi
rm -rf "$work"
mkdir -p "$work"
exec "${launcher[@]}" "$@" "$work"
