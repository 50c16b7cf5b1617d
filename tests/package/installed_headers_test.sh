#!/usr/bin/env bash
# The installed headers, as a user of the package sees them.
# Usage:
#   installed_headers_test.sh install BUILD_DIR PREFIX CMAKE
#       installs the development files of BUILD_DIR into PREFIX, emptied first
#   installed_headers_test.sh set PREFIX LIST_FILE
#       the headers under PREFIX/include are exactly those of LIST_FILE (one path a line)
#   installed_headers_test.sh header PREFIX CXX HEADER
#       HEADER (a path such as norvane/host/stream.h) compiles alone against PREFIX/include
#       with the warnings as errors, declares no namespace detail or internal, and includes
#       no norvane header that is not installed
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

case $1 in
install)
  build=$2 prefix=$3 cmake=$4
  rm -rf "$prefix"
  "$cmake" --install "$build" --prefix "$prefix" --component norvane_development >/dev/null
  [ -d "$prefix/include/norvane" ] || fail "no headers installed under $prefix/include/norvane"
  ;;

set)
  prefix=$2 list=$3
  [ -d "$prefix/include" ] || fail "nothing installed under $prefix/include"
  installed=$(cd "$prefix/include" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
  expected=$(LC_ALL=C sort "$list")
  if [ "$installed" != "$expected" ]; then
    echo "installed headers and the public list differ (< installed, > listed):"
    diff <(echo "$installed") <(echo "$expected") | grep '^[<>]' || true
    exit 1
  fi
  echo "$(wc -l <<<"$installed") headers installed, as listed"
  ;;

header)
  prefix=$2 cxx=$3 header=$4
  include=$prefix/include
  file=$include/$header
  [ -f "$file" ] || fail "$header is not installed"
  status=0

  # The library's internal units stay out of what users include.
  if grep -En '^[[:space:]]*namespace[[:space:]]+([A-Za-z_][A-Za-z0-9_]*::)*(detail|internal)\b' \
    "$file"; then
    echo "$header declares an internal namespace (lines above)"
    status=1
  fi

  # Every header it includes is installed: norvane headers by their path under the include
  # folder, other quoted includes beside the header itself.
  while IFS= read -r line; do
    if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<](norvane/[^\"\>]+)[\"\>] ]]; then
      target=$include/${BASH_REMATCH[1]}
    elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=$(dirname "$file")/${BASH_REMATCH[1]}
    else
      continue
    fi
    if [ ! -f "$target" ]; then
      echo "$header includes a header that is not installed: $line"
      status=1
    fi
  done <"$file"

  # It compiles alone, with nothing but the installed tree on the include path.
  if ! printf '#include <%s>\n' "$header" |
    "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I "$include" -x c++ -; then
    echo "$header does not compile alone against the installed headers"
    status=1
  fi
  [ "$status" -eq 0 ] || exit 1
  echo "$header: compiles alone, no internal namespace, includes only installed headers"
  ;;

*)
  fail "unknown step $1"
  ;;
esac
