#!/usr/bin/env bash
# decrypt -j on a machine where half the cores are busy: the tool is held to CORES cores
# (taskset), busy loops take half of them, and a CBC byte form of SIZE_MIB MiB (in the page
# cache, output to /dev/null) is deciphered with -j on the free half and with -j on all of
# them, ROUNDS times each, interleaved. Prints the CPU, the load average before and after,
# each time, the medians and their ratio (free / all: 1.00 or more when -j on all cores is
# as fast or faster). The tool's start and end (the key, the header, the library's loading:
# a decrypt of a file of one block, timed the same way) are the same for both rows; the
# ratio is also given with their median taken off both.
#
#   bash bench/jobs_under_load.sh build/release/tools/norvane [CORES [SIZE_MIB [ROUNDS]]]
#
# The first CORES cores of the process's affinity are used; on a machine that other work
# shares too the figures move from run to run, so compare the two rows of one run.
set -euo pipefail
# A point, not a comma, in the times ($EPOCHREALTIME follows the locale).
export LC_ALL=C

norvane=${1:?usage: jobs_under_load.sh NORVANE [CORES [SIZE_MIB [ROUNDS]]]}
cores=${2:-8}
size_mib=${3:-512}
rounds=${4:-5}
[ "$cores" -ge 2 ] || { echo "jobs_under_load.sh: CORES must be 2 or more" >&2; exit 2; }
free=$((cores / 2))
busy=$((cores - free))

mapfile -t allowed < <(python3 -c 'import os; print("\n".join(map(str, sorted(os.sched_getaffinity(0)))))')
[ "${#allowed[@]}" -ge "$cores" ] || {
  echo "jobs_under_load.sh: only ${#allowed[@]} cores available" >&2
  exit 2
}
set_of() { local IFS=,; echo "$*"; }
tool_cores=$(set_of "${allowed[@]:0:$cores}")

work=$(mktemp -d)
hogs=()
cleanup() {
  local pid
  for pid in "${hogs[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/plain"
printf 'bench-key-under-load\n' > "$work/key"
"$norvane" encrypt -q --key-file "$work/key" --mode cbc "$work/plain" -o "$work/cbc.nv"
rm "$work/plain"
cat "$work/cbc.nv" > /dev/null
head -c 8 /dev/zero > "$work/block"
"$norvane" encrypt -q --key-file "$work/key" --mode cbc "$work/block" -o "$work/block.nv"

# Busy loops on the first half of the tool's cores, one each.
for ((i = 0; i < busy; ++i)); do
  taskset -c "${allowed[$i]}" bash -c 'while :; do :; done' &
  hogs+=($!)
done

# The seconds of a decrypt -j $1 of $2 (bash's clock: no process is started to read it).
seconds() {
  local start end
  start=$EPOCHREALTIME
  taskset -c "$tool_cores" "$norvane" decrypt -q -j "$1" --key-file "$work/key" "$2" -o /dev/null
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -a on_free on_all start_end
for ((r = 0; r < rounds; ++r)); do
  if ((r % 2 == 0)); then
    on_free+=("$(seconds "$free" "$work/cbc.nv")")
    on_all+=("$(seconds "$cores" "$work/cbc.nv")")
  else
    on_all+=("$(seconds "$cores" "$work/cbc.nv")")
    on_free+=("$(seconds "$free" "$work/cbc.nv")")
  fi
  start_end+=("$(seconds "$cores" "$work/block.nv")")
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
m_free=$(median "${on_free[@]}")
m_all=$(median "${on_all[@]}")
m_start=$(median "${start_end[@]}")
field() { grep -m1 "^$1[[:space:]]*:" /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'; }
echo "cpu: $(field 'model name'), family $(field 'cpu family') model $(field model)"
echo "tool on cores $tool_cores, busy loops on the first $busy, ${size_mib} MiB CBC, $rounds rounds"
echo "load average before: $load_before, after: $load_after"
printf 'decrypt -j %-3s (the free cores): %s s (median %.3f s)\n' "$free" "${on_free[*]}" "$m_free"
printf 'decrypt -j %-3s (all cores):      %s s (median %.3f s)\n' "$cores" "${on_all[*]}" "$m_all"
printf 'start and end of the tool (one block): median %.3f s\n' "$m_start"
awk -v f="$m_free" -v a="$m_all" -v s="$m_start" \
  'BEGIN {
    printf "ratio free / all: %.2f", f / a
    # A run as short as the start and end has no ratio without them.
    if (a > s && f > s) printf " (without the start and end: %.2f)", (f - s) / (a - s)
    printf "\n"
  }'
