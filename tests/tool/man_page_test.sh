#!/usr/bin/env bash
# The man page written from the manual: code rendered, no backtick left, and the page laid
# out as a reader's man lays it out (tables through tbl, 80 columns) without a warning from
# groff, such as a table wider than the line. Without groff or man (Debian: groff-base,
# man-db) the rendering part is skipped, and the test says so.
# Usage: man_page_test.sh MAN_PAGE_PY MANUAL VERSION WORK_DIR
set -uo pipefail
man_page=$1 manual=$2 version=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

python3 "$man_page" "$manual" norvane.1 "$version" || fail "man_page.py failed"
grep -q '`' norvane.1 && fail "literal backticks in the man page: $(grep -n '`' norvane.1 | head -3)"
grep -q '^\\fB\\-\\-key\\-hex is accepted on the command line\\fR' norvane.1 ||
  fail "code inside bold text is not rendered bold"

# groff with tbl (-t), all warnings on, at man's usual width.
if command -v groff > /dev/null; then
  groff -t -man -Tutf8 -ww -rLL=80n norvane.1 > norvane.txt 2> groff.err || fail "groff failed: $(cat groff.err)"
  [ -s groff.err ] && fail "groff warns about the man page: $(head -n 5 groff.err)"
  sed -i 's/.\x08//g' norvane.txt  # bold and underline are overstruck characters
  grep -q '`' norvane.txt && fail "backticks in the rendered man page"
  grep -q 'EXIT STATUS' norvane.txt || fail "the rendered man page has no EXIT STATUS"
else
  skip "groff is not installed (Debian: groff-base): the page is not rendered"
fi
# man itself, which picks the preprocessors the page asks for.
if command -v man > /dev/null; then
  MANWIDTH=80 man -l norvane.1 > man.txt 2> man.err || fail "man -l failed: $(cat man.err)"
  [ -s man.err ] && fail "man warns about the page: $(head -n 5 man.err)"
  sed -i 's/.\x08//g' man.txt
  grep -q 'EXIT STATUS' man.txt || fail "man -l shows no EXIT STATUS"
else
  skip "man is not installed (Debian: man-db): the page is not shown as a reader sees it"
fi

finish "the man page renders without a warning"
