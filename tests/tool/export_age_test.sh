#!/usr/bin/env bash
# norvane export-age against the real age client: files of encrypt (both forms, all modes,
# the chunk boundaries of age, from a file and from a pipe) exported for recipients (-r, -R)
# and a passphrase (a file, the environment, the terminal), binary and armored, decrypted by
# age to the original bytes; the refusals (usage, wrong key, --expect-sha1) write nothing;
# one file of 100 MiB in fixed memory; the one table of format verdicts
# (tests/data/format_policy.tsv) by name and through a pipe, as decrypt gives it.
# Usage: export_age_test.sh NORVANE AGE AGE_KEYGEN WORK_DIR MANUAL POLICY_TABLE
set -uo pipefail
norvane=$1 age=$2 age_keygen=$3 work=$4 manual=$5 policy=$6
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset NORVANE_KEY NORVANE_AGE_PASSPHRASE
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

# expect STATUS MESSAGE-PART ARGS...: export-age fails with STATUS and says MESSAGE-PART.
expect() {
  local status=$1 message=$2
  shift 2
  "$norvane" export-age "$@" > out.txt 2> err.txt
  local got=$?
  [ "$got" -eq "$status" ] || fail "export-age $*: status $got, not $status ($(cat err.txt))"
  grep -qF -- "$message" err.txt || fail "export-age $*: message '$(cat err.txt)' lacks '$message'"
}

printf 'legacy-key-for-tests\n' > key.txt
K=(--key-file key.txt)
for i in 1 2 3; do "$age_keygen" -o id$i.txt 2> /dev/null || fail "age-keygen"; done
r1=$("$age_keygen" -y id1.txt) r2=$("$age_keygen" -y id2.txt) r3=$("$age_keygen" -y id3.txt)
printf '# the team\n%s\n\n  %s  \n# old laptop\n%s\n' "$r1" "$r2" "$r3" > recipients.txt

# --- round trips: the chunk boundaries, both forms, every mode, 1 and 3 recipients --------
modes=(cbc ecb cfb ofb)
n=0
for size in 0 1 65535 65536 65537 1048579; do
  head -c $size /dev/urandom > plain.$size
  for form in bytes line; do
    mode=${modes[$((n % 4))]}
    n=$((n + 1))
    armor=()
    [ $form = line ] && armor=(--armor)
    "$norvane" encrypt -q "${K[@]}" --mode $mode "${armor[@]}" plain.$size -o legacy || fail "encrypt $size $form"
    "$norvane" export-age -q "${K[@]}" -r "$r1" legacy -o one.age || fail "export-age -r, $size $form $mode"
    "$age" -d -i id1.txt one.age | cmp -s - plain.$size || fail "age -d of -r, $size $form $mode"
    "$norvane" export-age -q "${K[@]}" -R recipients.txt -a legacy -o three.age || fail "export-age -R -a, $size $form"
    head -n 1 three.age | grep -qx -- '-----BEGIN AGE ENCRYPTED FILE-----' || fail "not armored: $size"
    for i in 1 2 3; do
      "$age" -d -i id$i.txt three.age | cmp -s - plain.$size || fail "age -d -i id$i.txt of -R -a, $size $form $mode"
    done
  done
done
# All four modes in both forms at one size that is no multiple of 8, through a pipe too.
head -c 100003 /dev/urandom > plain
for mode in "${modes[@]}"; do
  for armor in "" --armor; do
    "$norvane" encrypt -q "${K[@]}" --mode $mode $armor plain -o legacy || fail "encrypt $mode $armor"
    cat legacy | "$norvane" export-age -q "${K[@]}" -r "$r2" -o piped.age || fail "piped export-age $mode $armor"
    "$age" -d -i id2.txt piped.age | cmp -s - plain || fail "age -d of piped $mode $armor"
  done
done
# -j N: the byte form in pieces on several threads, for every mode; a wrong key's fill is
# found there too and leaves no output.
head -c $((3 * 1024 * 1024 + 5)) /dev/urandom > large
for mode in "${modes[@]}"; do
  "$norvane" encrypt -q "${K[@]}" --mode $mode large -o large.nv || fail "encrypt large $mode"
  for j in 1 3; do
    "$norvane" export-age -q -j $j "${K[@]}" -r "$r2" large.nv -o large.age ||
      fail "export-age -j $j $mode"
    "$age" -d -i id2.txt large.age | cmp -s - large || fail "age -d of export-age -j $j $mode"
  done
  printf 'another-key\n' > wrong-key.txt
  "$norvane" export-age -q -j 3 --key-file wrong-key.txt -r "$r2" large.nv -o wrong.age 2> err.txt
  got=$?
  [ $got -eq 3 ] && grep -q "fill bytes" err.txt || fail "export-age -j 3 $mode, a wrong key: status $got ($(cat err.txt))"
  [ -e wrong.age ] && fail "export-age -j 3 $mode, a wrong key: output left"
done
rm -f large large.nv large.age wrong.age
# A UTF-8 byte order mark before a printable line, as an editor may save it: the line's text,
# by name and through a pipe.
"$norvane" encrypt -q -a "${K[@]}" plain -o plain.line || fail "encrypt -a"
{ printf '\357\273\277'; cat plain.line; } > marked.line
"$norvane" export-age -q "${K[@]}" -r "$r2" marked.line -o marked.age || fail "export-age of a marked line"
"$age" -d -i id2.txt marked.age | cmp -s - plain || fail "age -d of a marked line"
cat marked.line | "$norvane" export-age -q "${K[@]}" -r "$r2" -o marked.age ||
  fail "piped export-age of a marked line"
"$age" -d -i id2.txt marked.age | cmp -s - plain || fail "age -d of a piped marked line"
no_leftovers "the round trips"
[ -z "$(ls -A "$TMPDIR")" ] || fail "spool files left in TMPDIR: $(ls -A "$TMPDIR")"

# --- the passphrase: a file, the environment, the terminal; age asks on its terminal -------
"$norvane" encrypt -q "${K[@]}" plain -o legacy.nv
printf 'correct horse battery\n' > pass.txt
"$norvane" export-age -q "${K[@]}" -p --passphrase-file pass.txt --work-factor 10 legacy.nv -o pass1.age ||
  fail "export-age --passphrase-file"
grep -q '^-> scrypt [A-Za-z0-9+/]\{22\} 10$' pass1.age || fail "scrypt stanza: $(sed -n 2p pass1.age)"
python3 "$here/answer_prompts.py" passphrase='correct horse battery' -- "$age" -d -o back1 pass1.age 2> age-tty.txt ||
  fail "age -d of the passphrase file: $(tail -n 3 age-tty.txt)"
cmp -s back1 plain || fail "age -d of the passphrase file: other bytes"
python3 "$here/answer_prompts.py" passphrase='wrong horse' -- "$age" -d -o back0 pass1.age 2> /dev/null &&
  fail "age -d took a wrong passphrase"
NORVANE_AGE_PASSPHRASE='from the environment' "$norvane" export-age -q "${K[@]}" -p -a --work-factor 10 \
  legacy.nv -o pass2.age || fail "export-age with NORVANE_AGE_PASSPHRASE"
python3 "$here/answer_prompts.py" passphrase='from the environment' -- "$age" -d -o back2 pass2.age 2> age-tty.txt &&
  cmp -s back2 plain || fail "age -d of the environment's passphrase: $(tail -n 3 age-tty.txt)"
# At the terminal: the legacy key first, then the passphrase twice.
python3 "$here/answer_prompts.py" 'key:=legacy-key-for-tests' 'age passphrase:=typed words' \
  'repeat age passphrase:=typed words' -- "$norvane" export-age -q -p --work-factor 10 legacy.nv \
  -o pass3.age 2> tty.txt || fail "export-age at a terminal: $(cat tty.txt)"
python3 "$here/answer_prompts.py" passphrase='typed words' -- "$age" -d -o back3 pass3.age 2> age-tty.txt &&
  cmp -s back3 plain || fail "age -d of the typed passphrase: $(tail -n 3 age-tty.txt)"
python3 "$here/answer_prompts.py" 'key:=legacy-key-for-tests' 'age passphrase:=one' \
  'repeat age passphrase:=two' -- "$norvane" export-age -q -p legacy.nv -o pass4.age 2> tty.txt &&
  fail "different passphrases were taken"
grep -q 'passphrases do not match' tty.txt || fail "no message for different passphrases: $(cat tty.txt)"
[ -e pass4.age ] && fail "different passphrases left an output"

# -r repeated, beside -R: every recipient gets a stanza (5 here), each identity reads it.
"$norvane" export-age -q "${K[@]}" -r "$r1" --recipient="$r2" -R recipients.txt legacy.nv -o many.age ||
  fail "export-age -r -r -R"
[ "$(grep -c '^-> X25519 ' many.age)" = 5 ] || fail "-r -r -R: $(grep -c '^-> X25519 ' many.age) stanzas, not 5"
for i in 1 2 3; do
  "$age" -d -i id$i.txt many.age | cmp -s - plain || fail "age -d -i id$i.txt of -r -r -R"
done

# --- what is refused writes nothing --------------------------------------------------------
sum=$(sha1sum plain | cut -c1-40)
"$norvane" export-age -q "${K[@]}" -r "$r1" --expect-sha1 "${sum^^}" legacy.nv -o proved.age ||
  fail "--expect-sha1 of the right text (upper case)"
"$age" -d -i id1.txt proved.age | cmp -s - plain || fail "age -d of the proved file"
echo kept > target.age
expect 3 "the plain text's SHA-1 is $sum, not the expected 0000000000000000000000000000000000000000" \
  "${K[@]}" -r "$r1" --expect-sha1 0000000000000000000000000000000000000000 legacy.nv -o target.age
[ "$(cat target.age)" = kept ] || fail "a refused --expect-sha1 replaced the target"
expect 3 "wrong key" --key wrong-key-123 -r "$r1" legacy.nv -o target.age
[ "$(cat target.age)" = kept ] || fail "a wrong key replaced the target"
# On standard output the refused file lacks its last chunk: age refuses it.
"$norvane" export-age -q --key wrong-key-123 -r "$r1" legacy.nv > partial.age 2> /dev/null
"$age" -d -i id1.txt partial.age > /dev/null 2>&1 && fail "age took the output of a wrong key"
# Length a multiple of 8: no fill bytes; a note unless --expect-sha1 or -q.
head -c 4096 /dev/urandom > eight
"$norvane" encrypt -q "${K[@]}" eight -o eight.nv
"$norvane" export-age "${K[@]}" -r "$r1" eight.nv -o eight.age 2> err.txt || fail "export-age eight"
grep -q 'note: .*a wrong key cannot be detected; --expect-sha1 proves the text' err.txt ||
  fail "no note for a length of a multiple of 8: $(cat err.txt)"
expect 2 "no recipient: give -r RECIPIENT, -R FILE or -p" "${K[@]}" legacy.nv
expect 2 "-p excludes -r and -R" "${K[@]}" -p -r "$r1" legacy.nv
expect 2 "--passphrase-file and --work-factor need -p" "${K[@]}" -r "$r1" --work-factor 12 legacy.nv
expect 2 "--expect-sha1: expected 40 hex digits" "${K[@]}" -r "$r1" --expect-sha1 abc legacy.nv
# Another last character, whatever it was, breaks the checksum.
if [ "${r1: -1}" = q ]; then broken=${r1%?}p; else broken=${r1%?}q; fi
expect 2 "-r: not an age recipient: the checksum does not match" "${K[@]}" -r "$broken" legacy.nv
secret=$(grep '^AGE-SECRET-KEY-' id1.txt)
expect 2 "this is an age identity (a secret key), not a recipient" "${K[@]}" -r "$secret" legacy.nv
grep -qF "${secret:20:20}" err.txt && fail "a secret key given as recipient was shown"
printf '%s\n# fine\nage1nonsense\n' "$r1" > bad-recipients.txt
expect 2 "bad-recipients.txt:3: not an age recipient" "${K[@]}" -R bad-recipients.txt legacy.nv
printf '# nobody\n\n' > empty-recipients.txt
expect 2 "no recipient in the recipients file" "${K[@]}" -R empty-recipients.txt legacy.nv
# "-" is standard input for -R and --passphrase-file, as for --key-file; only one of them.
printf '%s\n' "$r2" | "$norvane" export-age -q "${K[@]}" -R - legacy.nv -o stdin-r.age 2> err.txt ||
  fail "-R -: $(cat err.txt)"
"$age" -d -i id2.txt stdin-r.age | cmp -s - plain || fail "-R -: age -d gives other bytes"
printf 'a passphrase\n' | "$norvane" export-age -q "${K[@]}" -p --passphrase-file - --work-factor 10 \
  legacy.nv -o stdin-p.age 2> err.txt || fail "--passphrase-file -: $(cat err.txt)"
grep -aq '^-> scrypt ' stdin-p.age || fail "--passphrase-file -: no scrypt stanza"
expect 2 "standard input ('-') can be only one of" --key-file - -r "$r1" -R - legacy.nv
expect 4 "missing.txt: No such file or directory" "${K[@]}" -R missing.txt legacy.nv
{ printf '\002'; head -c 1000 /dev/urandom; } > binary.bin  # not printable: a byte form
expect 3 "binary.bin: corrupt header" "${K[@]}" -r "$r1" binary.bin
printf 'Dear diary,\n' > text.txt
expect 3 "text.txt: neither the byte form nor a printable line" "${K[@]}" -r "$r1" text.txt
# A file of no bytes is the empty text, as for decrypt: the age file holds nothing.
: > empty
"$norvane" export-age -q "${K[@]}" -r "$r1" empty -o empty.age 2> err.txt ||
  fail "export-age of an empty file: $(cat err.txt)"
"$age" -d -i id1.txt empty.age > empty.back || fail "age -d of the empty file's age file"
[ -e empty.back ] && [ ! -s empty.back ] || fail "the empty file's age file is not the empty text"
head -c 1000 legacy.nv > cut.nv
expect 3 "cut.nv: " "${K[@]}" -r "$r1" cut.nv -o target.age
[ "$(cat target.age)" = kept ] || fail "a truncated input replaced the target"
expect 2 "unusable key" --key short -r "$r1" legacy.nv
expect 2 "" "${K[@]}" -r "$r1" --work-factor 23 -p legacy.nv
# The work factor is read in decimal, as the archive conversion reads it: 010 is 10, not 8.
"$norvane" export-age -q "${K[@]}" -p --passphrase-file pass.txt --work-factor 010 legacy.nv \
  -o factor.age || fail "export-age --work-factor 010"
grep -q '^-> scrypt [A-Za-z0-9+/]\{22\} 10$' factor.age || fail "--work-factor 010: $(sed -n 2p factor.age)"
expect 2 "--work-factor: a decimal number is required, not '0x10'" "${K[@]}" -p \
  --passphrase-file pass.txt --work-factor 0x10 legacy.nv
# A passphrase file is read as a key file is: its first line; a second line is refused.
printf 'correct horse battery\nstaple\n' > two-lines.txt
expect 2 "two-lines.txt: the passphrase file has more than one line" "${K[@]}" -p \
  --passphrase-file two-lines.txt legacy.nv
printf 'correct horse battery\r\n\n' > blank-after.txt
"$norvane" export-age -q "${K[@]}" -p --passphrase-file blank-after.txt --work-factor 10 \
  legacy.nv -o blank-after.age || fail "export-age of a passphrase file with a blank line after"
python3 "$here/answer_prompts.py" passphrase='correct horse battery' -- "$age" -d -o back5 \
  blank-after.age 2> age-tty.txt && cmp -s back5 plain ||
  fail "age -d of a passphrase file's first line: $(tail -n 3 age-tty.txt)"
# The target rules of encrypt: read-only needs -f; --in-place replaces the input.
chmod 444 target.age
expect 2 "" "${K[@]}" -r "$r1" legacy.nv -o target.age
"$norvane" export-age -q -f "${K[@]}" -r "$r1" legacy.nv -o target.age || fail "export-age -f"
"$age" -d -i id1.txt target.age | cmp -s - plain || fail "age -d of the forced target"
cp legacy.nv inplace.nv
"$norvane" export-age -q "${K[@]}" -r "$r1" --in-place inplace.nv || fail "export-age --in-place"
"$age" -d -i id1.txt inplace.nv | cmp -s - plain || fail "age -d of the file exported in place"
no_leftovers "the refusals"

# --- the checks that need no key come before it, in decrypt's order -----------------------
# With no key anywhere and no terminal to ask on, each check is reported, not the key.
if command -v setsid > /dev/null; then
  head -c 8 legacy.nv > head.nv
  echo kept > readonly.age && chmod 444 readonly.age
  # CASE|STATUS|MESSAGE|ARGS
  order=(
    "a missing target folder|4|no-such-folder/out.age: No such file or directory|-r $r1 legacy.nv -o no-such-folder/out.age"
    "a header cut short|3|head.nv: |-r $r1 head.nv -o fresh.age"
    "a read-only target|2|the file is read-only|-r $r1 legacy.nv -o readonly.age"
    "a missing passphrase file|4|missing-pass.txt|-p --passphrase-file missing-pass.txt legacy.nv -o fresh.age"
    "an empty passphrase variable|2|NORVANE_AGE_PASSPHRASE is empty|-p legacy.nv -o fresh.age"
  )
  for entry in "${order[@]}"; do
    IFS='|' read -r name status message args <<< "$entry"
    # shellcheck disable=SC2086 # the arguments are words
    NORVANE_AGE_PASSPHRASE= setsid -w "$norvane" export-age $args < /dev/null > out.txt 2> err.txt
    got=$?
    [ $got -eq "$status" ] && grep -qF -- "$message" err.txt ||
      fail "export-age, $name, no key: status $got: $(cat err.txt)"
    [ -e fresh.age ] && fail "export-age, $name: a target was made"
  done
  no_leftovers "the checks before the key"
fi

# --- a signal while the piped input is spooled: the spool goes, the status is the signal's -
mkfifo in.fifo
"$norvane" export-age -q "${K[@]}" -r "$r1" -o signalled.age < in.fifo &
pid=$!
exec 3> in.fifo
head -c 70000 legacy.nv >&3
# The spool has no name: wait until the tool holds a regular file open beside the target.
spooling() {
  local fd
  for fd in /proc/"$pid"/fd/*; do
    [[ $(readlink "$fd" 2> /dev/null) == "$PWD"/* && -f $fd ]] && return 0
  done
  return 1
}
if [ -d /proc/self/fd ]; then
  for _ in $(seq 600); do
    spooling && break
    kill -0 $pid 2> /dev/null || break
    sleep 0.1
  done
  spooling || fail "no spool file while the input is piped"
fi
kill -TERM $pid
wait $pid
status=$?
exec 3>&-
[ $status -eq 143 ] || fail "SIGTERM while spooling: status $status"
[ -e signalled.age ] && fail "SIGTERM while spooling left an output"
no_leftovers "SIGTERM while spooling"

# --- the help: every long option is in the manual, the key footer is there --------------
"$norvane" export-age --help > out.txt || fail "export-age --help"
grep -q '6 to 48 bytes' out.txt || fail "export-age --help does not give the key length"
for option in $(grep -o -- '--[a-z][a-z0-9-]*' out.txt | sort -u); do
  [ "$option" = --help ] && continue
  grep -q -- "$option" "$manual" || fail "export-age $option is not in the manual"
done

# --- 100 MiB through the tool in fixed memory ----------------------------------------------
# Not under a sanitizer: its shadow memory is no measure, and the release and clang builds
# run this part.
if nm -D "$norvane" 2> /dev/null | grep __asan_init > /dev/null; then
  echo "export-age of 100 MiB: skipped under the sanitizer"
  big=false
else
  big=true
fi
if $big; then
  head -c $((100 * 1024 * 1024)) /dev/urandom > big
  "$norvane" encrypt -q "${K[@]}" --mode ofb big -o big.nv || fail "encrypt big"
  rm -f big.age
  report=$(python3 - "$norvane" "${K[@]}" "$r1" <<'PY'
import resource, subprocess, sys, time
started = time.monotonic()
subprocess.run([sys.argv[1], "export-age", "-q", sys.argv[2], sys.argv[3], "-r", sys.argv[4],
                "big.nv", "-o", "big.age"], check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, "%.1f" % (time.monotonic() - started))
PY
  ) || fail "export-age of 100 MiB"
  read -r maxrss seconds <<< "$report"
  echo "export-age of 100 MiB: ${seconds:-?} s, peak resident memory ${maxrss:-?} KiB"
  [ -n "$maxrss" ] && [ "$maxrss" -lt $((32 * 1024)) ] || fail "export-age of 100 MiB took ${maxrss:-?} KiB of memory"
  [ "$("$age" -d -i id1.txt big.age | sha1sum | cut -c1-40)" = "$(sha1sum < big | cut -c1-40)" ] ||
    fail "age -d of the 100 MiB file"
  rm -f big big.nv big.age
fi

# --- the one table of verdicts ----------------------------------------------------------
# Each row's input exported by name and through a pipe: status 0 and the row's text out of
# age -d, or status 3 and the row's message after the input's name, with nothing written.
mkdir -p policy
python3 - "$policy" policy << 'PY' || fail "reading the table of verdicts"
import pathlib, sys
out = pathlib.Path(sys.argv[2])
rows = 0
for line in pathlib.Path(sys.argv[1]).read_text().splitlines():
    if not line or line.startswith("#"):
        continue
    name, key, data, status, message, text = line.split("\t")
    rows += 1
    row = out / str(rows)
    row.mkdir()
    (row / "name").write_text(name)
    (row / "key").write_text(key)
    (row / "in.nv").write_bytes(b"" if data == "-" else bytes.fromhex(data))
    (row / "message").write_text("-" if status == "NV_OK" else message)
    (row / "text").write_bytes(b"" if text == "-" else bytes.fromhex(text))
PY
rows=0
for row in policy/*/; do
  rows=$((rows + 1))
  name=$(cat "$row/name") message=$(cat "$row/message")
  for source in file pipe; do
    rm -f row.age
    if [ $source = file ]; then
      (cd "$row" && "$norvane" export-age -q --key-file key -r "$r1" in.nv -o ../../row.age) 2> err.txt
      got=$? shown="norvane: in.nv: $message"
    else
      cat "$row/in.nv" | "$norvane" export-age -q --key-file "$row/key" -r "$r1" -o row.age 2> err.txt
      got=$? shown="norvane: standard input: $message"
    fi
    if [ "$message" = - ]; then
      [ $got -eq 0 ] || fail "table '$name' by $source: status $got ($(cat err.txt))"
      "$age" -d -i id1.txt row.age | cmp -s - "$row/text" || fail "table '$name' by $source: age -d differs"
    else
      [ $got -eq 3 ] || fail "table '$name' by $source: status $got, expected 3 ($(cat err.txt))"
      [ "$(cat err.txt)" = "$shown" ] || fail "table '$name' by $source: '$(cat err.txt)', expected '$shown'"
      [ -e row.age ] && fail "table '$name' by $source: output left behind"
    fi
  done
done
[ $rows -ge 20 ] || fail "the table of verdicts has only $rows rows"

finish "export-age: all passed"
