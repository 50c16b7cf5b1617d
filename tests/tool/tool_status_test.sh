#!/usr/bin/env bash
# What a success status promises: --in-place never replaces a file with a text that nothing
# checked the key of, --expect-sha1 (decrypt and export-age) refuses a wrong text and an
# empty or malformed value, and closed or shared standard descriptors.
# Usage: tool_status_test.sh NORVANE WORK_DIR
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
norvane=$(realpath "$1") work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset NORVANE_KEY NORVANE_AGE_PASSPHRASE
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

printf 'k3y-for-tests\n' > key.txt
printf 'k3y-for-tesst\n' > typo.txt
printf 'pass phrase\n' > pass.txt
K=(--key-file key.txt)
printf '0123456789abcdef' > text16  # no fill: any key deciphers it
printf '012345678' > text9   # 7 fill bytes: a wrong key passes them once in 2^56
sha16=$("$norvane" sha1 text16) sha16=${sha16:0:40}
"$norvane" encrypt -q "${K[@]}" text16 -o text16.nv || fail "encrypt of text16"
"$norvane" encrypt -q "${K[@]}" text9 -o text9.nv || fail "encrypt of text9"
"$norvane" encrypt -q "${K[@]}" -a text16 -o line16.nv || fail "encrypt -a of text16"
have_age=1
"$norvane" export-age -q -p --passphrase-file pass.txt "${K[@]}" text9.nv -o /dev/null ||
  have_age=0

# run WANT COMMAND...: runs it with no input, its output in out.txt and err.txt.
run() {
  local want=$1
  shift
  "$@" < /dev/null > out.txt 2> err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "status $got, expected $want: ${*:2} ($(head -c 300 err.txt))"
}

# --- --in-place and the key check -----------------------------------------------------------
# CASE|STATUS|COMMAND ARGS (FILE is a copy of the input)|FILE AFTER (same: unchanged)|MESSAGE
cases=(
  "no fill, no digest|2|decrypt --in-place ${K[*]} FILE|same|not replaced in place: .*no fill bytes.*-o.*--expect-sha1"
  "no fill, a typo, no digest|2|decrypt --in-place --key-file typo.txt FILE|same|not replaced in place"
  "printable line, no digest|2|decrypt --in-place ${K[*]} FILE|same|not replaced in place"
  "no fill, the right digest|0|decrypt --in-place ${K[*]} --expect-sha1 $sha16 FILE|text16|"
  "upper-case digest|0|decrypt --in-place ${K[*]} --expect-sha1 ${sha16^^} FILE|text16|"
  "a typo, the digest|3|decrypt --in-place --key-file typo.txt --expect-sha1 $sha16 FILE|same|SHA-1 is [0-9a-f]*, not the expected $sha16 (wrong key or changed data); nothing written"
  "fill, no digest|0|decrypt --in-place ${K[*]} FILE|text9|"
  "fill, a typo|3|decrypt --in-place --key-file typo.txt FILE|same|"
)
if [ $have_age -eq 1 ]; then
  A=(export-age -q -p --passphrase-file pass.txt)
  cases+=(
    "export-age, no fill, no digest|2|${A[*]} --in-place ${K[*]} FILE|same|not replaced in place"
    "export-age, a typo, the digest|3|${A[*]} --in-place --key-file typo.txt --expect-sha1 $sha16 FILE|same|nothing written"
    "export-age, the digest|0|${A[*]} --in-place ${K[*]} --expect-sha1 $sha16 FILE|age|"
  )
fi
for entry in "${cases[@]}"; do
  IFS='|' read -r name status args after message <<< "$entry"
  input=text16.nv
  [ "${name#printable}" != "$name" ] && input=line16.nv
  [ "${name#fill}" != "$name" ] && input=text9.nv
  cp "$input" file.nv
  # shellcheck disable=SC2086 # the arguments are words
  run "$status" "$norvane" ${args//FILE/file.nv}
  case $after in
    same) cmp -s "$input" file.nv || fail "$name: the file was changed" ;;
    age) head -c 22 file.nv | grep -q '^age-encryption.org/v1' || fail "$name: no age file" ;;
    *) cmp -s "$after" file.nv || fail "$name: the file is not $after" ;;
  esac
  [ -z "$message" ] || grep -q -- "$message" err.txt || fail "$name: message: $(cat err.txt)"
  no_leftovers "$name"
done
# A wrong digest to standard output: what went out is said, and it is not called nothing.
head -c 3000000 /dev/zero > zeros
"$norvane" encrypt -q "${K[@]}" zeros -o zeros.nv || fail "encrypt of zeros"
run 3 "$norvane" decrypt -q "${K[@]}" --expect-sha1 "$sha16" zeros.nv
grep -q "; $(wc -c < out.txt) bytes of text went to standard output: they are not the expected text" err.txt ||
  fail "decrypt's digest mismatch to standard output: $(cat err.txt)"
if [ $have_age -eq 1 ]; then
  run 3 "$norvane" "${A[@]}" "${K[@]}" --expect-sha1 "$sha16" zeros.nv
  grep -q "; $(wc -c < out.txt) bytes of age data went to standard output: their last chunk is missing, so age refuses them" err.txt ||
    fail "export-age's digest mismatch to standard output: $(cat err.txt)"
fi

# --- --expect-sha1 values: an empty or malformed one is refused as --iv '' is -------------
for command in decrypt export-age; do
  [ $command = export-age ] && [ $have_age -eq 0 ] && continue
  extra=()
  [ $command = export-age ] && extra=(-p --passphrase-file pass.txt)
  for value in '' 'xyz' "${sha16:0:39}" "${sha16}0" "${sha16:0:38}zz"; do
    cp text16.nv file.nv
    run 2 "$norvane" $command "${extra[@]}" "${K[@]}" --expect-sha1 "$value" --in-place file.nv
    grep -q -- '--expect-sha1: expected 40 hex digits (a SHA-1 digest)' err.txt ||
      fail "$command --expect-sha1 '$value': $(cat err.txt)"
    cmp -s text16.nv file.nv || fail "$command --expect-sha1 '$value' changed the file"
  done
done

# --- closed and shared standard descriptors ----------------------------------------------
# A closed standard input is not the target's descriptor: reading it fails, nothing made.
"$norvane" encrypt -q "${K[@]}" -o closed.nv <&- 2> err.txt
[ $? -eq 4 ] && grep -q 'standard input: Bad file descriptor' err.txt ||
  fail "closed standard input: $(cat err.txt)"
[ -e closed.nv ] && fail "closed standard input: a target was made ($(wc -c < closed.nv) bytes)"
# A closed standard output is reported, as sha1sum and cat do (piped input: a spool).
cat text9 | "$norvane" encrypt -q "${K[@]}" >&- 2> err.txt
[ $? -eq 4 ] && grep -q 'write error: Bad file descriptor' err.txt ||
  fail "closed standard output: $(cat err.txt)"
"$norvane" sha1 text9 >&- 2> err.txt
[ $? -eq 1 ] && [ "$(cat err.txt)" = "norvane: write error: Bad file descriptor" ] ||
  fail "sha1 to a closed standard output: $(cat err.txt)"
# A closed standard error takes no file's place, and the note that it cannot show does not
# turn a complete target into a failure.
"$norvane" decrypt "${K[@]}" text16.nv -o closed.out 2>&-
[ $? -eq 0 ] || fail "closed standard error with -o: status $?"
cmp -s text16 closed.out || fail "closed standard error: the target is not the text"
# Standard output that is the input file itself.
cp text9 same
"$norvane" encrypt -q "${K[@]}" same 1<> same 2> err.txt
[ $? -eq 2 ] && grep -q "same: input file is output file" err.txt ||
  fail "standard output is the input: $(cat err.txt)"
cmp -s text9 same || fail "standard output is the input: the input was changed"
cp text9.nv same.nv
"$norvane" decrypt -q "${K[@]}" same.nv 1<> same.nv 2> err.txt
[ $? -eq 2 ] && grep -q "input file is output file" err.txt ||
  fail "decrypt, standard output is the input: $(cat err.txt)"
cmp -s text9.nv same.nv || fail "decrypt, standard output is the input: the input was changed"

finish "tool status tests passed"
