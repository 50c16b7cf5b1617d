#!/usr/bin/env bash
# The versions of a built library against the table of released versions in
# docs/versioning.md: its first row must be what the library reports (package version,
# SONAME, nv_api_version()), and every row must keep the policy (SOVERSION = the major
# version; within one SOVERSION, a later release has an NV_API_VERSION at least as high).
# Usage: version_policy_test.sh DOC OBJDUMP LIBRARY REPORT_PROGRAM LIBRARY_NAME
set -euo pipefail
exec < /dev/null
doc=$1 objdump=$2 library=$3 report=$4 name=$5
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The table's rows: "version released soversion api", newest first.
rows=$(awk -F'|' '
  /^\| package version \| released \| SOVERSION \| NV_API_VERSION \|$/ { table = 1; next }
  table && /^\|---/ { next }
  table && /^\|/ { gsub(/ /, ""); print $2, $3, $4, $5; next }
  table { exit }' "$doc")
[ -n "$rows" ] || { echo "FAIL: no table of released versions in $doc" >&2; exit 1; }

previous_version="" previous_so="" previous_api=""
while read -r version released so api; do
  [[ $version =~ ^([0-9]+)\.[0-9]+\.[0-9]+$ ]] || { fail "row '$version': not MAJOR.MINOR.PATCH"; continue; }
  major=${BASH_REMATCH[1]}
  [[ $released =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || fail "$version: release date '$released'"
  [[ $api =~ ^[0-9]+$ ]] || fail "$version: NV_API_VERSION '$api'"
  [ "$so" = "$major" ] || fail "$version: SOVERSION $so is not the major version $major"
  if [ -n "$previous_version" ]; then
    # This row is older than the one before it.
    [ "$(printf '%s\n%s\n' "$version" "$previous_version" | sort -V | head -n1)" = "$version" ] &&
      [ "$version" != "$previous_version" ] || fail "$version listed above an older $previous_version"
    [[ ! $released > $previous_released ]] || fail "$version released after $previous_version"
    if [ "$so" = "$previous_so" ] && [ "$api" -gt "$previous_api" ]; then
      fail "NV_API_VERSION goes down from $version ($api) to $previous_version ($previous_api)"
    fi
  fi
  previous_version=$version previous_released=$released previous_so=$so previous_api=$api
done <<< "$rows"

read -r current _ current_so current_api <<< "$(head -n1 <<< "$rows")"

# What the library reports of itself.
out=$("$report") || { echo "FAIL: $report did not run" >&2; exit 1; }
value() { awk -v key="$1" '$1 == key { print $2 }' <<< "$out"; }
[ "$(value package)" = "$current" ] || fail "$name: nv_package_version() is $(value package), the table's first row $current"
[ "$(value package_cxx)" = "$current" ] || fail "$name: PackageVersion() is $(value package_cxx), the table's first row $current"
[ "$(value api)" = "$current_api" ] || fail "$name: nv_api_version() is $(value api), the table says $current_api"
[ "$(value api_header)" = "$current_api" ] || fail "NV_API_VERSION in norvane_c.h is $(value api_header), the table says $current_api"

# The SONAME recorded in the library file itself.
soname=$("$objdump" -p "$library" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "lib$name.so.$current_so" ] || fail "$name: SONAME '$soname', the table says lib$name.so.$current_so"

[ "$failures" -eq 0 ] || exit 1
echo "$name $current: SONAME $soname, NV_API_VERSION $current_api, as docs/versioning.md lists"
