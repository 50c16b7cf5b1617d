#!/usr/bin/env bash
# decrypt -j on a machine where half the cores are busy: the tool is held to CORES cores
# (taskset), busy loops take half of them, and a CBC byte form of SIZE_MIB MiB (in the page
# cache, output to /dev/null) is deciphered with -j on the free half and with -j on all of
# them, ROUNDS times each, interleaved. Prints the CPU, each time, the medians and their
# ratio (free / all: 1.00 or more when -j on all cores is as fast or faster).
#
#   bash bench/jobs_under_load.sh build/release/tools/norvane [CORES [SIZE_MIB [ROUNDS]]]
#
# The first CORES cores of the process's affinity are used; on a machine that other work
# shares too the figures move from run to run, so compare the two rows of one run.
set -euo pipefail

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

# Busy loops on the first half of the tool's cores, one each.
for ((i = 0; i < busy; ++i)); do
  taskset -c "${allowed[$i]}" bash -c 'while :; do :; done' &
  hogs+=($!)
done

seconds() {
  local start end
  start=$(date +%s.%N)
  taskset -c "$tool_cores" "$norvane" decrypt -q -j "$1" --key-file "$work/key" "$work/cbc.nv" \
    -o /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

declare -a on_free on_all
for ((r = 0; r < rounds; ++r)); do
  if ((r % 2 == 0)); then
    on_free+=("$(seconds "$free")")
    on_all+=("$(seconds "$cores")")
  else
    on_all+=("$(seconds "$cores")")
    on_free+=("$(seconds "$free")")
  fi
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
m_free=$(median "${on_free[@]}")
m_all=$(median "${on_all[@]}")
field() { grep -m1 "^$1[[:space:]]*:" /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'; }
echo "cpu: $(field 'model name'), family $(field 'cpu family') model $(field model)"
echo "tool on cores $tool_cores, busy loops on the first $busy, ${size_mib} MiB CBC, $rounds rounds"
printf 'decrypt -j %-3s (the free cores): %s s (median %.3f s)\n' "$free" "${on_free[*]}" "$m_free"
printf 'decrypt -j %-3s (all cores):      %s s (median %.3f s)\n' "$cores" "${on_all[*]}" "$m_all"
awk -v f="$m_free" -v a="$m_all" 'BEGIN { printf "ratio free / all: %.2f\n", f / a }'
