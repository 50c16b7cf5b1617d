#!/usr/bin/env bash
# Runs fuzz targets of the fuzz preset's build, each for a while, several at once:
#   fuzz/run.sh [-t SECONDS] [-p PARALLEL] [-w WORKERS] [-b BUILD] [TARGET...]
# -t  how long each target runs (default 25 s)
# -p  how many targets run at once (default: the number of cores)
# -w  libFuzzer worker processes per target (default 1)
# -b  the build folder (default build/fuzz); another one, configured with
#     cmake --preset fuzz -B build/fuzz-long, lets long runs go on while you rebuild
# Without TARGET, every target runs. Each starts from its committed seeds (fuzz/corpus/<t>)
# and from what earlier runs kept in BUILD/corpus/<t>; crashes go to BUILD/artifacts/.
# Exits non-zero when a target found a fault, and prints the end of its log.
# docs/fuzzing.md has more.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=25
parallel=$(nproc)
workers=1
build=build/fuzz
while getopts "t:p:w:b:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    p) parallel=$OPTARG ;;
    w) workers=$OPTARG ;;
    b) build=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

[ -f $build/fuzz/targets.txt ] || { echo "build the fuzz preset first (cmake --workflow --preset fuzz)" >&2; exit 2; }
if [ $# -gt 0 ]; then targets=("$@"); else mapfile -t targets < $build/fuzz/targets.txt; fi
mkdir -p $build/artifacts $build/logs $build/tmp

run_one() {
  local t=$1 seconds=$2 workers=$3 build=$4
  local corpus=$build/corpus/$t log=$build/logs/$t.log
  mkdir -p "$corpus"
  local args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$build/artifacts/$t-")
  [ -f fuzz/dict/$t.dict ] && args+=(-dict=fuzz/dict/$t.dict)
  if [ "$workers" -gt 1 ]; then args+=(-fork="$workers" -ignore_crashes=0); fi
  local rc=0
  TMPDIR=$build/tmp "$build/fuzz/fuzz_$t" "${args[@]}" "$corpus" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
  local runs
  runs=$(awk '/stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }' "$log")
  if [ $rc -eq 0 ]; then
    echo "fuzz $t: ${runs:-0} runs, no fault"
  else
    echo "fuzz $t: FAULT (exit $rc) after ${runs:-?} runs; log $log"
    grep -v '^#\|^INFO\|NEW_FUNC\|^\s*$' "$log" | tail -25
    return 1
  fi
}
export -f run_one

status=0
printf '%s\n' "${targets[@]}" |
  xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$workers" "$build" || status=1
exit $status
