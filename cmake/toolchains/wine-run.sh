#!/usr/bin/env bash
# Runs a Windows program under wine for ctest and for GoogleTest's test discovery, and makes
# sure that a program which did not really run cannot pass:
#  - a 32-bit program needs a wine with 32-bit support (wine32); a 64-bit-only wine starts
#    it, prints nothing and exits 0, so that case is refused before the start;
#  - a GoogleTest program must leave its XML report behind (written only after the tests
#    ran), or print a test list when asked for one.
# Usage: wine-run.sh [--prefix=DIR] [--path=DIR]... PROGRAM [ARGUMENTS...]
set -uo pipefail

prefix=
paths=()
while [ $# -gt 0 ]; do
  case $1 in
    --prefix=*) prefix=${1#--prefix=} ;;
    --path=*) paths+=("${1#--path=}") ;;
    *) break ;;
  esac
  shift
done
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--prefix=DIR] [--path=DIR]... PROGRAM [ARGS...]" >&2; exit 2; }
program=$1
shift

# A Unix path as wine's Z: drive sees it.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

export WINEPREFIX=${WINEPREFIX:-${prefix:-$HOME/.wine}}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
winepath_list=$(winpath "$(dirname "$(realpath "$program")")")
for p in "${paths[@]}"; do winepath_list+=";$(winpath "$p")"; done
export WINEPATH="$winepath_list${WINEPATH:+;$WINEPATH}"

# The machine field of the PE header: 0x8664 for x86-64, 0x014c for i386.
pe_offset=$(od -An -t u4 -j 60 -N 4 "$program" | tr -d ' ')
machine=$(od -An -t x2 -j $((pe_offset + 4)) -N 2 "$program" | tr -d ' ')
case $machine in
  8664) wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
    [ -x "$wine" ] || wine=wine ;;
  014c) wine=wine ;;
  *) echo "wine-run.sh: $program is not an x86 or x86-64 Windows program" >&2; exit 2 ;;
esac

# Create the prefix once; parallel tests wait for the first one.
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -e "$WINEPREFIX/.norvane-ready" ]; then
    # Without the programs' WINEPATH: the 32-bit prefix set-up fails when it finds the DLLs
    # of the sysroot's library folder (such as zlib1.dll) on that path.
    env -u WINEPATH wineboot -i >/dev/null 2>&1
    # wineboot can return before the prefix's system folder is filled in the background:
    # wait for it (two minutes at most). A prefix whose creation failed is not marked ready,
    # so the next program tries again instead of running against an empty prefix.
    for _ in $(seq 120); do
      wineserver -w
      [ -e "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] && break
      sleep 1
    done
    wineserver -w
    [ -e "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] || {
      echo "wine-run.sh: wineboot did not create the wine prefix $WINEPREFIX" >&2
      exit 1
    }
    touch "$WINEPREFIX/.norvane-ready"
  fi
) 9>"$WINEPREFIX.lock" || exit 1

# A wine server and the wine services that the first program starts inherit the test's
# output, and ctest waits for them until they exit, seconds after the program. So the server
# and the services are started here, detached; they linger a minute after the last program
# and serve the programs that follow (starting them again costs seconds each time, and test
# discovery during a build runs one program now and then). `wineserver -k` with the same
# WINEPREFIX stops them at once.
# While the server lingers without programs, the services have ended; wineboot starts them
# again (detached too) before the program would, and returns at once when they run.
wineserver -p60 </dev/null >/dev/null 2>&1 || true
"$wine" wineboot </dev/null >/dev/null 2>&1 || true

if [ "$machine" = 014c ] && [ ! -e "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
  echo "wine-run.sh: this wine cannot run 32-bit programs (wine32 is missing);" \
    "$program did not run" >&2
  exit 1
fi

listing=0
for a in "$@"; do
  case $a in --gtest_list_tests*) listing=1 ;; esac
done
gtest=0
grep -aq -- gtest_list_tests "$program" && gtest=1

if [ $gtest = 1 ] && [ $listing = 1 ]; then
  # Test discovery: the list must not be empty, and wine's CR LF line ends are cut.
  out=$("$wine" "$program" "$@" | tr -d '\r')
  rc=${PIPESTATUS[0]}
  [ $rc -eq 0 ] || exit $rc
  [ -n "$out" ] || { echo "wine-run.sh: $program listed no tests: did it run?" >&2; exit 1; }
  printf '%s\n' "$out"
  exit 0
fi

if [ $gtest = 1 ]; then
  report=$(mktemp --tmpdir norvane-wine-XXXXXX.xml)
  printed=$(mktemp --tmpdir norvane-wine-XXXXXX.out)
  rm -f "$report"
  # A GoogleTest program prints its first line before any test runs. On a loaded machine wine
  # has been seen to fail a start now and then before the program's first instruction (the
  # same program passing when run again, under the same load): a start that printed nothing
  # at all and failed is tried once more, and said so. A program that fails after it began
  # is never run again.
  for attempt in 1 2; do
    GTEST_OUTPUT="xml:$(winpath "$report")" "$wine" "$program" "$@" | tee "$printed"
    rc=${PIPESTATUS[0]}
    [ $rc -ne 0 ] && [ ! -s "$printed" ] && [ $attempt = 1 ] || break
    echo "wine-run.sh: $program failed (status $rc) before printing anything; starting it again" >&2
  done
  rm -f "$printed"
  if [ $rc -eq 0 ] && ! grep -q '<testsuites' "$report" 2>/dev/null; then
    echo "wine-run.sh: $program exited 0 without its test report: it did not run" >&2
    rc=1
  fi
  rm -f "$report"
  exit $rc
fi

exec "$wine" "$program" "$@"
