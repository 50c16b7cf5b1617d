#!/usr/bin/env bash
# norvane sha1 against coreutils' sha1sum, case by case from one table: each case runs with
# and without -j 4, in the C and the C.UTF-8 locale, and its status, standard output and
# standard error (the program's name aside) must be sha1sum's, byte for byte. The cases are
# those where the two could part: -b, -t and --tag in either order, the combinations that
# sha1sum refuses, abbreviated, ambiguous and unknown options, list lines with zero bytes
# (lists written with -z), a list on standard input that names standard input, and digests
# that differ from the file's in their last hex digit only.
# Usage: sha1sum_table_test.sh NORVANE WORK_DIR
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
norvane=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
utf8=${NORVANE_TOOL_TEST_UTF8:-1}

printf 'abc' > abc
: > empty
printf 'x' > -dash
printf 't' > ./--tag
abc_sum=a9993e364706816aba3e25717850c26c9cd0d89d
empty_sum=da39a3ee5e6b4b0d3255bfef95601890afd80709
sha1sum abc empty > good.list
# Lists written with -z, and lines that hold a zero byte elsewhere.
sha1sum -z abc empty > zero.list
sha1sum -z --tag abc > zero-tag.list
printf '%s  \0abc\n' $abc_sum > zero-before-name.list
printf 'SHA1 (abc) = %s\0junk\n' $abc_sum > zero-after-digest.list
printf 'SHA1 (ab\0c) = %s\n' $abc_sum > zero-in-tagged-name.list
printf '\\%s  ab\0c\n' $abc_sum > zero-in-escaped-name.list
printf '%s\0 abc\n' $abc_sum > zero-after-digest-plain.list
printf 'SHA1 () = %s\n' $empty_sum > empty-tagged-name.list
# A list read from standard input cannot name standard input; one read from a file can.
printf '%s  -\n' $empty_sum > names-stdin.list
# Digests that differ from the file's in their last hex digit alone (a comparison of 39
# digits passes them), in each form and case.
{
  printf '%s  abc\n' ${abc_sum%?}c
  printf 'SHA1 (empty) = %s\n' ${empty_sum%?}8
  printf '%s  empty\n' "$(echo $empty_sum | tr a-f A-F | sed 's/9$/A/')"
} > last-digit.list
printf '%s abc\n' ${abc_sum%?}e > last-digit-one-blank.list

# standard input | arguments (words split as the shell splits them, quotes honoured)
cases=(
  # -b, -t and --tag: the last one counts; --tag is binary mode, and refused in text mode.
  "abc|-b -t abc"
  "abc|--binary --text abc"
  "abc|-t -b abc"
  "abc|-bt abc empty"
  "abc|-tb abc"
  "abc|-b abc -t -"
  "abc|--tag -t abc"
  "abc|--tag -b -t abc"
  "abc|--tag -t -b abc"
  "abc|-t --tag abc"
  "abc|-b --tag -"
  "abc|--tag -bz abc"
  # What sha1sum refuses, in the order it checks.
  "abc|-c --tag good.list"
  "abc|-c -b good.list"
  "abc|-c -t good.list"
  "abc|-c -z good.list"
  "abc|--tag -c -z good.list"
  "abc|--tag -t -z -c good.list"
  "abc|-c -t --tag good.list"
  "abc|--quiet abc"
  "abc|--status abc"
  "abc|--warn abc"
  "abc|--strict abc"
  "abc|--ignore-missing abc"
  "abc|--quiet --status abc"
  "abc|--status --quiet abc"
  "abc|--strict --ignore-missing --status abc"
  "abc|--strict --warn abc"
  # Abbreviations, as getopt takes them.
  "abc|--ta abc"
  "abc|--bin abc"
  "abc|--te abc"
  "abc|--ze abc empty"
  "abc|--che good.list"
  "abc|--ch --qui good.list"
  "abc|--c --sta good.list"
  "abc|--stat"
  "abc|--che --w --stri zero-before-name.list"
  "abc|--che --ig --st good.list"
  # Ambiguous and unknown options, and arguments where there may be none.
  "abc|--t abc"
  "abc|--s good.list"
  "abc|--st abc"
  "abc|-c --st good.list"
  "abc|--bogus abc"
  "abc|--bogus=1"
  "abc|---x"
  "abc|-x"
  "abc|-bx abc"
  "abc|-w- abc"
  "abc|--tag=1 abc"
  "abc|--stat= abc"
  "abc|--check=good.list"
  "abc|--t=1"
  # Options end at --; a lone - is standard input.
  "abc|-- -dash --tag"
  "abc|abc -- -"
  "abc|-t -- --tag"
  # Lists with zero bytes: the name (and the digest) end at the first one.
  "abc|-c zero.list"
  "abc|-c zero-tag.list"
  "abc|-c --warn zero-before-name.list"
  "abc|-c --warn zero-after-digest.list"
  "abc|-c --warn zero-in-tagged-name.list"
  "abc|-c --warn zero-in-escaped-name.list"
  "abc|-c --warn zero-after-digest-plain.list"
  "abc|-c --warn empty-tagged-name.list"
  "zero.list|-c"
  "zero.list|-c - zero-tag.list"
  # Standard input as a listed name.
  "names-stdin.list|-c --warn"
  "names-stdin.list|-c --warn -"
  "empty|-c names-stdin.list"
  # A digest wrong in its last digit only.
  "abc|-c last-digit.list"
  "abc|-c --quiet last-digit.list good.list"
  "abc|-c --status last-digit.list"
  "abc|-c last-digit-one-blank.list"
)

locales=(C C.UTF-8)
[ "$utf8" = 0 ] && locales=(C)
for row in "${cases[@]}"; do
  IFS='|' read -r input arguments <<< "$row"
  eval "set -- $arguments"
  for locale in "${locales[@]}"; do
    for jobs in "" "-j 4"; do
      # shellcheck disable=SC2086
      LC_ALL=$locale "$norvane" sha1 $jobs "$@" < "$input" > ours.out 2> ours.err
      ours=$?
      LC_ALL=$locale sha1sum "$@" < "$input" > theirs.out 2> theirs.err
      theirs=$?
      sed -i "s/^sha1sum: /norvane: /; s/'sha1sum --help'/'norvane sha1 --help'/" theirs.err
      what="sha1 $jobs $arguments < $input ($locale)"
      [ "$ours" -eq "$theirs" ] || fail "$what: status $ours, sha1sum $theirs"
      cmp -s ours.out theirs.out ||
        fail "$what: output differs: $(diff <(od -c ours.out) <(od -c theirs.out) | head -6)"
      cmp -s ours.err theirs.err || fail "$what: messages differ: $(diff ours.err theirs.err | head -6)"
    done
  done
done

# With POSIXLY_CORRECT set, the options end at the first operand, as getopt does: what follows
# is a file name, "--tag" too.
posix_cases=("abc|abc --tag" "abc|-b abc -t" "abc|-- --tag abc" "abc|--tag abc")
for row in "${posix_cases[@]}"; do
  IFS='|' read -r input arguments <<< "$row"
  eval "set -- $arguments"
  POSIXLY_CORRECT=1 "$norvane" sha1 "$@" < "$input" > ours.out 2> ours.err
  ours=$?
  POSIXLY_CORRECT=1 sha1sum "$@" < "$input" > theirs.out 2> theirs.err
  theirs=$?
  sed -i "s/^sha1sum: /norvane: /" theirs.err
  what="POSIXLY_CORRECT=1 sha1 $arguments"
  [ "$ours" -eq "$theirs" ] || fail "$what: status $ours, sha1sum $theirs"
  cmp -s ours.out theirs.out || fail "$what: output differs: $(diff ours.out theirs.out | head -4)"
  cmp -s ours.err theirs.err || fail "$what: messages differ: $(diff ours.err theirs.err | head -4)"
done

finish "all $((${#cases[@]} + ${#posix_cases[@]})) cases as sha1sum"
