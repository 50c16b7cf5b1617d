#!/usr/bin/env bash
# The tool as people use it: signals and secrets, the key prompt on the controlling
# terminal, honest exit statuses on failed writes, sha1 byte for byte against coreutils'
# sha1sum, what decrypt refuses, and how targets are replaced.
# Usage: tool_use_test.sh NORVANE WORK_DIR MANUAL
set -uo pipefail
norvane=$1 work=$2 manual=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset NORVANE_KEY
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

# A sanitizer build writes its own core-dump settings; the checks below need the real one.
sanitized=false
"$norvane" --version > /dev/null 2>&1
if nm -D "$norvane" 2> /dev/null | grep -q __asan_init; then sanitized=true; fi

printf 'k3y-for-tests\n' > key.txt
K=(--key-file key.txt)
head -c $((96 * 1024 * 1024)) /dev/zero > big
# OFB: deciphered on one core, at about 50 MB/s, so a run lasts long enough for a signal.
"$norvane" encrypt -q --mode ofb "${K[@]}" big -o big.nv || fail "encrypt big"

# --- every catchable ending signal removes the temporary file; no core file limit ----------
# With job control on, background jobs keep SIGINT and SIGQUIT at their default actions;
# env --default-signal puts back those the caller of this script ignored (a background job
# of a shell without job control, nohup), which the tool would rightly keep ignored.
set -m
declare -A number=([HUP]=1 [INT]=2 [QUIT]=3 [USR1]=10 [USR2]=12 [PIPE]=13 [ALRM]=14
  [TERM]=15 [XCPU]=24 [XFSZ]=25 [VTALRM]=26 [PROF]=27)
for sig in "${!number[@]}"; do
  env --default-signal="$sig" "$norvane" decrypt -q -j 1 "${K[@]}" big.nv -o plain.out 2> /dev/null &
  pid=$!
  sleep 0.3
  if [ "$sig" = QUIT ] && [ -r "/proc/$pid/limits" ] && ! $sanitized; then
    core=$(awk '/Max core file size/ {print $5}' "/proc/$pid/limits")
    [ "$core" = 0 ] || fail "core dumps not disabled while deciphering (limit $core)"
  fi
  kill -s "$sig" $pid
  wait $pid
  status=$?
  [ $status -eq $((128 + number[$sig])) ] || fail "SIG$sig: status $status"
  [ -e plain.out ] && fail "SIG$sig left the output" && rm -f plain.out
  no_leftovers "SIG$sig"
done
# A signal the caller ignores stays ignored: the run completes.
(trap '' USR1; exec "$norvane" decrypt -q -j 1 "${K[@]}" big.nv -o plain.out) &
pid=$!
sleep 0.3
kill -s USR1 $pid
wait $pid || fail "an ignored SIGUSR1 ended the tool"
cmp -s big plain.out || fail "run with an ignored SIGUSR1"
rm -f plain.out
set +m

# --- the progress bar: rate and time left, cleared when a signal ends the tool --------------
if command -v script > /dev/null; then
  script -qec "sh -c '\"$norvane\" encrypt --key-file key.txt big -o bar.nv & p=\$!; sleep 1; kill -TERM \$p; wait \$p'" /dev/null > tty.txt
  grep -q 'MB/s .* left' tty.txt || fail "the progress bar shows no rate and time left: $(tr '\r' '\n' < tty.txt | tail -n 2)"
  # After the last bar, a carriage return and erase-line clear it.
  after=$(LC_ALL=C sed 's/.*left//' tty.txt | tr -d '\n' | od -An -tx1 | tr -d ' \n')
  [[ $after == *0d1b5b4b* ]] ||
    fail "a signal left the progress bar on the terminal: $(tail -c 40 tty.txt | od -c | head -3)"
  [ -e bar.nv ] && fail "the interrupted encrypt left its output"
  no_leftovers "an interrupted encrypt with a progress bar"
else
  skip "the progress bar checks need script (Debian: bsdutils)"
fi

# --- the prompt: on the controlling terminal whatever standard input is -------------------
if command -v setsid > /dev/null; then
  printf 'some data to encipher\n' > small
  # Each answer is typed once its prompt is shown (answer_prompts.py), whatever the load.
  answer() { python3 "$here/answer_prompts.py" "$@" 2> tty.txt; }
  answer 'key (typed twice to confirm):=typed-key-2' 'repeat key:=typed-key-2' -- \
    sh -c "exec '$norvane' encrypt -o prompted.nv < small"
  grep -q 'Repeat key: ' tty.txt || fail "encrypt with piped input did not prompt twice: $(cat tty.txt)"
  answer 'key:=typed-key-2' -- sh -c "exec '$norvane' decrypt -o prompted.out < prompted.nv"
  cmp -s small prompted.out || fail "decrypt < file did not prompt on the terminal: $(cat tty.txt)"
  # The key's length is checked before it is asked for again.
  answer 'key (typed twice to confirm):=abc' 'repeat key:=abc' -- "$norvane" encrypt -o short.nv small
  grep -q 'the key must be 6 to 48 bytes' tty.txt || fail "short key at the prompt: $(cat tty.txt)"
  grep -q 'Repeat key' tty.txt && fail "a short key was asked for again"
  [ -e short.nv ] && fail "a short key left an output"
  # The dispositions found stay: an ignored SIGINT is still ignored at the prompt (Ctrl-C,
  # typed before the key, sends it).
  answer 'key (typed twice to confirm):=\x03typed-key-3' 'repeat key:=typed-key-3' -- \
    sh -c "trap '' INT; exec '$norvane' encrypt -o ignored.nv small"
  [ -s ignored.nv ] || fail "SIGINT ignored by the caller ended the prompt: $(cat tty.txt)"
  # Ctrl-D at the prompt: the message comes on a line of its own, not after the prompt.
  answer 'key:=\x04' -- "$norvane" decrypt -o eof.out prompted.nv
  tr -d '\r' < tty.txt | grep -q '^norvane: no key typed' || fail "Ctrl-D at the prompt: $(cat tty.txt)"
  # Without a controlling terminal there is no prompt, and the message says what to do.
  setsid -w "$norvane" encrypt small -o nokey.nv < /dev/null 2> err.txt
  [ $? -eq 2 ] || fail "no key and no terminal: status"
  grep -q 'no key given and no terminal' err.txt || fail "no key, no terminal: $(cat err.txt)"
else
  skip "the prompt checks need setsid (Debian: util-linux)"
fi

# --- key sources: an option on the command line wins over NORVANE_KEY ------------------------
bfkey=00112233445566778899aabbccddeeff
head -c 64 /dev/urandom > bf.in
"$norvane" blowfish encrypt -q --key-hex $bfkey --iv 0102030405060708 bf.in -o bf.plain 2> /dev/null
NORVANE_KEY=ignored-passphrase "$norvane" blowfish encrypt -q --key-hex $bfkey \
  --iv 0102030405060708 bf.in -o bf.env 2> err.txt || fail "--key-hex with NORVANE_KEY set: $(cat err.txt)"
cmp -s bf.plain bf.env || fail "NORVANE_KEY changed what --key-hex enciphers"
NORVANE_KEY=k3y-from-env "$norvane" encrypt -q "${K[@]}" small -o env.nv &&
  "$norvane" decrypt -q "${K[@]}" env.nv -o env.out && cmp -s small env.out ||
  fail "--key-file did not win over NORVANE_KEY"
"$norvane" decrypt --key-file - < env.nv > /dev/null 2> err.txt
[ $? -eq 2 ] || fail "--key-file - with the input on standard input: status"
grep -q -- '--key-file -: standard input is already the input' err.txt || fail "--key-file -: $(cat err.txt)"
# Key files: one final line break is not part of the key; the length rule is told.
openssl rand -hex 32 > hex64.key 2> /dev/null || printf '%064d\n' 0 > hex64.key
"$norvane" encrypt --key-file hex64.key small -o k.nv 2> err.txt
[ $? -eq 2 ] || fail "a 64-character key was accepted"
grep -q 'the key must be 6 to 48 bytes; this one has 64' err.txt || fail "64-character key: $(cat err.txt)"
openssl rand -base64 32 > b64.key 2> /dev/null || printf '%044d\n' 0 > b64.key
"$norvane" encrypt -q --key-file b64.key small -o k.nv || fail "a 44-character key file with a line break"
tr -d '\n' < b64.key > b64-bare.key
"$norvane" decrypt -q --key-file b64-bare.key k.nv -o k.out && cmp -s small k.out ||
  fail "the final line break of a key file was part of the key"

# --- writes that fail give a non-zero status ----------------------------------------------
for args in "table --checksum" "demo" "--help" "--version" "encrypt --help" "sha1 --help" \
  "sha1 key.txt" "decrypt ${K[*]} env.nv"; do
  # shellcheck disable=SC2086
  "$norvane" $args > /dev/full 2> err.txt
  status=$?
  [ $status -ne 0 ] || fail "'$args' > /dev/full: status 0"
  grep -q 'write error\|No space left' err.txt || fail "'$args' > /dev/full: $(cat err.txt)"
done
"$norvane" sha1 key.txt > /dev/full 2> /dev/null
[ $? -eq 1 ] || fail "sha1 write error: status is not sha1sum's 1"

# --- command line: words that are not commands, help per command ---------------------------
"$norvane" bogus 2> err.txt
[ $? -eq 2 ] && grep -q "bogus is not a norvane command" err.txt || fail "norvane bogus: $(cat err.txt)"
"$norvane" help > out.txt 2>&1 && grep -q 'Usage: norvane' out.txt || fail "norvane help"
"$norvane" help encrypt > out.txt 2>&1 && grep -q 'Usage: norvane encrypt' out.txt ||
  fail "norvane help encrypt"
for command in encrypt decrypt sha1 blowfish table demo; do
  "$norvane" "$command" --help > out.txt
  grep -q 'FILE FILE' out.txt && fail "$command --help: 'FILE FILE'"
  grep -q 'man norvane' out.txt || fail "$command --help does not point to the manual"
  case $command in
    sha1 | table) grep -q 'Keys come from' out.txt && fail "$command --help shows the key footer" ;;
    *) grep -q '6 to 48 bytes' out.txt || fail "$command --help does not give the key length" ;;
  esac
  # Every long option of the help is in the manual.
  for option in $(grep -o -- '--[a-z][a-z-]*' out.txt | sort -u); do
    [ "$option" = --help ] && continue
    grep -q -- "$option" "$manual" || fail "$command $option is not in the manual"
  done
done
"$norvane" encrypt --help | grep -q 'an existing file is replaced' || fail "-o help: replacement"

# --- decrypt: only what encrypt wrote ---------------------------------------------------------
: > empty
printf '   \n\t\n' > blanks
# A binary file (its first byte no text): taken for the byte form, whose version it is not.
{ printf '\200'; head -c 4095 /dev/urandom; } > random.bin
printf '\001\000\000\000' > random.bin.head && cat random.bin >> random.bin.head
{ printf 'the text before\n'; "$norvane" encrypt -a "${K[@]}" small; } > preamble.txt
"$norvane" encrypt "${K[@]}" small -o reserved.nv
printf '\001' | dd of=reserved.nv bs=1 seek=10 conv=notrunc status=none
# status | message | arguments (output: target)
refused=(
  "3|random.bin: corrupt header (unknown format version)|decrypt ${K[*]} random.bin"
  "3|preamble.txt: neither the byte form nor a printable line|decrypt ${K[*]} preamble.txt"
  "3|reserved.nv: corrupt header (reserved bytes 9 to 11 are not zero)|decrypt ${K[*]} reserved.nv"
  "4|'': No such file or directory|encrypt ${K[*]} ''"
  "4|'': No such file or directory|decrypt ${K[*]} env.nv -o ''"
)
for row in "${refused[@]}"; do
  IFS='|' read -r want message arguments <<< "$row"
  eval "set -- $arguments"
  [[ $arguments == *" -o "* ]] || set -- "$@" -o target
  "$norvane" "$@" < /dev/null > /dev/null 2> err.txt
  status=$?
  [ $status -eq "$want" ] || fail "'$arguments': status $status, expected $want ($(cat err.txt))"
  grep -qF -- "$message" err.txt || fail "'$arguments': message '$(cat err.txt)', expected '$message'"
  [ "$(wc -l < err.txt)" -le 1 ] || fail "'$arguments': more than one line: $(cat err.txt)"
  [ -e target ] && fail "'$arguments': output left behind" && rm -f target
done
"$norvane" table --save '' 2> err.txt
[ $? -eq 4 ] && grep -qF "norvane: '': No such file or directory" err.txt || fail "table --save '': $(cat err.txt)"
"$norvane" blowfish encrypt --mode ecb --key-hex $bfkey "$(printf 'odd\nname')" 2> err.txt
grep -qF "'odd'\$'\\n''name'" err.txt && [ "$(wc -l < err.txt)" -le 2 ] ||
  fail "blowfish with a name with a line break: $(cat err.txt)"
# No input at all, or blanks only, is the empty line of the empty text (as the library
# reads it): empty output.
for input in empty blanks /dev/null; do
  "$norvane" decrypt "${K[@]}" "$input" -o empty.out 2> err.txt && [ -e empty.out ] && [ ! -s empty.out ] ||
    fail "decrypt of $input: $(cat err.txt)"
  rm -f empty.out
done
# An empty input: what encrypt writes decrypts to empty output, in both forms.
for form in "" "-a"; do
  # shellcheck disable=SC2086
  "$norvane" encrypt $form "${K[@]}" empty -o empty.enc || fail "encrypt $form of an empty file"
  [ -s empty.enc ] || fail "encrypt $form of an empty file wrote nothing"
  "$norvane" decrypt "${K[@]}" empty.enc -o empty.out && [ -e empty.out ] && [ ! -s empty.out ] ||
    fail "decrypt of encrypt $form of an empty file"
done
# A wrong key that cannot be detected is said once; -q silences it.
head -c 64 /dev/urandom > p64
"$norvane" encrypt -q "${K[@]}" p64 -o p64.nv
"$norvane" decrypt "${K[@]}" p64.nv -o p64.out 2> err.txt
[ "$(grep -c 'a wrong key cannot be detected' err.txt)" -eq 1 ] || fail "no note on an undetectable wrong key"
"$norvane" decrypt -q "${K[@]}" p64.nv -o p64.out 2> err.txt
[ -s err.txt ] && fail "-q did not silence the note: $(cat err.txt)"
# A name with a line break gives one line, quoted as coreutils does.
"$norvane" decrypt "${K[@]}" "$(printf 'new\nline')" 2> err.txt
[ "$(cat err.txt)" = "norvane: 'new'\$'\\n''line': No such file or directory" ] ||
  fail "a name with a line break: $(cat err.txt)"
# Piped byte form: refused as soon as it is longer than its header says, as bad input
# (status 3), as by name.
{ cat p64.nv; head -c $((8 * 1024 * 1024)) /dev/zero; } | "$norvane" decrypt -q "${K[@]}" -o target 2> err.txt
[ $? -eq 3 ] && grep -q 'standard input: trailing bytes' err.txt || fail "long piped byte form: $(cat err.txt)"
[ -z "$(ls -A "$TMPDIR")" ] || fail "spool files left in TMPDIR: $(ls -A "$TMPDIR")"

# --- the printable line is the byte form's bytes, 4 characters for 3 ---------------------------
for n in 1 8 100003; do
  head -c $n /dev/urandom > armor.in
  "$norvane" encrypt -q --iv 0102030405060708 "${K[@]}" armor.in -o armor.nv
  "$norvane" encrypt -q -a --iv 0102030405060708 "${K[@]}" armor.in -o armor.txt
  cat armor.in | "$norvane" encrypt -q -a --iv 0102030405060708 "${K[@]}" > armor.piped
  cmp -s armor.txt armor.piped || fail "armor of a pipe differs from armor of a file ($n)"
  python3 - armor.txt armor.nv << 'PY' || fail "armor of $n bytes is not the byte form"
import sys
line = open(sys.argv[1], "rb").read()
form = open(sys.argv[2], "rb").read()
assert line.endswith(b"\n") and line.count(b"\n") == 1
head, data = line[:-1].split(b".", 1)
assert head == b"EHeader: 0,1,1,%d" % len(form), head
out = bytearray()
for i in range(0, len(data), 4):
    v = sum((data[i + k] - 59) << (6 * k) for k in range(4))
    out += bytes([v & 255, (v >> 8) & 255, (v >> 16) & 255])
assert len(data) == (len(form) + 2) // 3 * 4
assert bytes(out[:len(form)]) == form and not any(out[len(form):])
PY
done

# --- the same bytes as the library: the demo's line (CipherString) against encrypt --armor
# with the demo's vector, and decrypt of the demo's line; texts across a 64 KiB chunk.
for mode in ecb cbc cfb ofb; do
  for n in 9 99999 100000; do
    text=$(head -c 80000 /dev/urandom | base64 -w0 | head -c $n)
    "$norvane" demo --mode $mode --text "$text" > demo.txt || fail "demo --mode $mode"
    line=$(sed -n 's/^   \(EHeader.*\)$/\1/p' demo.txt)
    iv=$(grep -o 'random source: [0-9a-f]*' demo.txt | awk '{print $3}')
    printf '%s' "$text" > demo.in
    ivo=()
    [ $mode = ecb ] || ivo=(--iv "$iv")
    NORVANE_KEY=norvane-sample-key "$norvane" encrypt -q -a --mode $mode "${ivo[@]}" demo.in -o demo.nv
    [ "$(cat demo.nv)" = "$line" ] || fail "$mode $n: encrypt --armor differs from CipherString"
    printf '%s\n' "$line" > demo.line
    NORVANE_KEY=norvane-sample-key "$norvane" decrypt -q demo.line -o demo.out
    cmp -s demo.in demo.out || fail "$mode $n: decrypt of CipherString's line"
  done
done

# --- replacing targets ------------------------------------------------------------------------
echo "keep me" > readonly && chmod 0444 readonly
"$norvane" encrypt "${K[@]}" small -o readonly 2> err.txt
[ $? -eq 2 ] && grep -q 'read-only (use --force' err.txt || fail "read-only target: $(cat err.txt)"
[ "$(cat readonly)" = "keep me" ] || fail "a read-only target was replaced"
"$norvane" encrypt -q --force "${K[@]}" small -o readonly || fail "--force on a read-only target"
[ "$(stat -c %a readonly)" = 444 ] || fail "--force did not keep the permissions"
cp small linked && ln linked other-name
"$norvane" encrypt --in-place "${K[@]}" linked 2> err.txt
[ $? -eq 2 ] && grep -q 'has 2 hard links' err.txt || fail "hard-linked --in-place: $(cat err.txt)"
cmp -s small linked || fail "a refused --in-place changed the file"
"$norvane" encrypt -q --in-place --force "${K[@]}" linked || fail "--in-place --force"
cmp -s small other-name || fail "--force changed the other hard link"
ln -s missing-target dangling
"$norvane" encrypt -q "${K[@]}" small -o dangling || fail "-o to a dangling link"
[ -L dangling ] && [ -s missing-target ] || fail "-o to a dangling link did not write the file it names"
if [ "$(id -u)" -eq 0 ] && id nobody > /dev/null 2>&1; then
  cp small owned && chown nobody: owned && chmod 0640 owned
  "$norvane" encrypt -q --in-place "${K[@]}" owned || fail "--in-place of another user's file"
  [ "$(stat -c '%U %a' owned)" = "nobody 640" ] || fail "--in-place lost owner or mode: $(stat -c '%U %a' owned)"
fi
no_leftovers "replacing targets"

finish "all tool use checks passed"
