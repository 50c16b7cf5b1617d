#!/usr/bin/env bash
# encrypt and decrypt on the library's codec, through the real executable:
# - every fixture written before the codec (tests/data/fixtures) is written again byte for
#   byte, by name and from a pipe, with -j 1 and -j 3, and deciphers back;
# - the one table of format verdicts (tests/data/format_policy.tsv): the same status and
#   message by name and through a pipe as the table gives, also for export-age;
# - -j N: byte-identical to -j 1 for every mode, also for damaged input and a wrong key;
# - the key asked first: what can fail without the key fails before the prompt, piped input
#   is read only after it, encrypt asks once and says so;
# - a piped printable line is read no further than its header allows;
# - messages: a failed write to standard output, the names in messages.
# Usage: tool_flow_test.sh NORVANE WORK_DIR SOURCE_DIR [fixtures]
# With "fixtures" only the fixtures are checked: what an emulated tool runs (cross builds),
# where the rest needs terminals and signals of the build machine.
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
norvane=$1 work=$2 src=$3 part=${4:-all}
rm -rf "$work"
mkdir -p "$work/tmp"
cd "$work" || exit 1
export TMPDIR=$work/tmp
unset NORVANE_KEY
fixtures=$src/tests/data/fixtures

# The fixtures' text of n bytes: (i * 37 + 11) mod 256.
text() {
  python3 -c "import sys; n=int(sys.argv[1]); sys.stdout.buffer.write(bytes((i*37+11)&255 for i in range(n)))" "$1"
}
# Hex to bytes and back (python3, which the build needs anyway).
from_hex() { python3 -c "import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1]))" "$1"; }
to_hex() { python3 -c "import sys; print(open(sys.argv[1], 'rb').read().hex())" "$1"; }
printf 'fixture key 0123' > fixture.key
F=(--key-file fixture.key)

# --- the fixtures, written and read again --------------------------------------------------
for n in 0 1 7 8 9 65537; do
  text "$n" > "plain$n"
  for mode in ecb cbc cfb ofb; do
    iv=(--iv 0123456789abcdef)
    [ $mode = ecb ] && iv=()
    for j in 1 3; do
      "$norvane" encrypt -q -j $j "${F[@]}" --mode $mode "${iv[@]}" "plain$n" -o out.nv ||
        fail "encrypt $mode-$n -j $j"
      cmp -s out.nv "$fixtures/$mode-$n.nv" || fail "encrypt $mode-$n -j $j: not the fixture"
      "$norvane" encrypt -q -j $j "${F[@]}" --mode $mode "${iv[@]}" < "plain$n" | cat > out.nv
      cmp -s out.nv "$fixtures/$mode-$n.nv" || fail "encrypt $mode-$n from a pipe: not the fixture"
      "$norvane" decrypt -q -j $j "${F[@]}" "$fixtures/$mode-$n.nv" -o out.txt ||
        fail "decrypt $mode-$n.nv -j $j"
      cmp -s out.txt "plain$n" || fail "decrypt $mode-$n.nv -j $j: not the text"
      cat "$fixtures/$mode-$n.nv" | "$norvane" decrypt -q "${F[@]}" > out.txt ||
        fail "decrypt $mode-$n.nv from a pipe"
      cmp -s out.txt "plain$n" || fail "decrypt $mode-$n.nv from a pipe: not the text"
    done
    [ -e "$fixtures/$mode-$n.txt" ] || continue
    "$norvane" encrypt -q -a "${F[@]}" --mode $mode "${iv[@]}" "plain$n" -o out.line ||
      fail "encrypt -a $mode-$n"
    cmp -s out.line "$fixtures/$mode-$n.txt" || fail "encrypt -a $mode-$n: not the fixture"
    "$norvane" encrypt -q -a "${F[@]}" --mode $mode "${iv[@]}" < "plain$n" | cat > out.line
    cmp -s out.line "$fixtures/$mode-$n.txt" || fail "encrypt -a $mode-$n from a pipe: not the fixture"
    for source in file pipe; do
      if [ $source = file ]; then
        "$norvane" decrypt -q "${F[@]}" "$fixtures/$mode-$n.txt" -o out.txt
      else
        cat "$fixtures/$mode-$n.txt" | "$norvane" decrypt -q "${F[@]}" -o out.txt
      fi
      [ $? -eq 0 ] && cmp -s out.txt "plain$n" || fail "decrypt $mode-$n.txt from a $source"
    done
  done
done
[ "$part" = fixtures ] && finish "the fixtures written and read again"

# --- the one table of verdicts ----------------------------------------------------------
# Columns: name, key, input (hex), C status name, message, text (hex). By name the tool
# prints "norvane: in.nv: MESSAGE" with status 3 (0 and the text for NV_OK); through a pipe
# the status is the same.
row=0
while IFS=$'\t' read -r name key input status message want; do
  [[ -z $name || $name == \#* ]] && continue
  row=$((row + 1))
  printf '%s' "$key" > row.key
  if [ "$input" = - ]; then : > in.nv; else from_hex "$input" > in.nv; fi
  expected=3
  [ "$status" = NV_OK ] && expected=0
  rm -f out.txt
  "$norvane" decrypt -q --key-file row.key in.nv -o out.txt < /dev/null 2> err.txt
  got=$?
  [ $got -eq $expected ] || fail "table '$name' by name: status $got, expected $expected ($(cat err.txt))"
  if [ $expected -eq 0 ]; then
    have=$(to_hex out.txt)
    [ "${have:--}" = "$want" ] || fail "table '$name' by name: text $have, expected $want"
    [ -s err.txt ] && fail "table '$name' by name: said $(cat err.txt)"
  else
    [ "$(cat err.txt)" = "norvane: in.nv: $message" ] ||
      fail "table '$name' by name: '$(cat err.txt)', expected 'norvane: in.nv: $message'"
    [ -e out.txt ] && fail "table '$name' by name: output left behind"
  fi
  rm -f out.txt
  cat in.nv | "$norvane" decrypt -q --key-file row.key -o out.txt 2> err.txt
  got=$?
  [ $got -eq $expected ] || fail "table '$name' through a pipe: status $got, expected $expected ($(cat err.txt))"
  if [ $expected -eq 0 ]; then
    have=$(to_hex out.txt)
    [ "${have:--}" = "$want" ] || fail "table '$name' through a pipe: text $have, expected $want"
  else
    [ "$(cat err.txt)" = "norvane: standard input: $message" ] ||
      fail "table '$name' through a pipe: '$(cat err.txt)', expected 'norvane: standard input: $message'"
    [ -e out.txt ] && fail "table '$name' through a pipe: output left behind"
  fi
done < "$src/tests/data/format_policy.tsv"
[ $row -ge 20 ] || fail "the table of verdicts has only $row rows"

# --- a UTF-8 byte order mark before a line: the line's text, by name and through a pipe -------
{ printf '\357\273\277'; cat "$fixtures/cbc-9.txt"; } > marked.txt
"$norvane" decrypt -q "${F[@]}" marked.txt -o marked.out || fail "decrypt of a marked line"
cmp -s marked.out plain9 || fail "decrypt of a marked line: not the text"
cat marked.txt | "$norvane" decrypt -q "${F[@]}" > marked.out || fail "piped decrypt of a marked line"
cmp -s marked.out plain9 || fail "piped decrypt of a marked line: not the text"

# --- -j N: the same bytes as -j 1 ----------------------------------------------------------
K=(--key-file key.txt)
printf 'k3y-for-tests\n' > key.txt
printf 'other-key\n' > wrong.txt
head -c $((3 * 1024 * 1024 + 13)) /dev/urandom > large
head -c $((4 * 1024 * 1024)) /dev/urandom > whole # no fill: a wrong key is not noticed
for mode in ecb cbc cfb ofb; do
  for file in large whole; do
    "$norvane" encrypt -q -j 1 "${K[@]}" --mode $mode "$file" -o one.nv || fail "encrypt -j 1 $mode"
    for j in 2 3 16 100; do
      if [ $mode = ecb ]; then
        "$norvane" encrypt -q -j $j "${K[@]}" --mode $mode "$file" -o many.nv || fail "encrypt -j $j $mode"
        cmp -s one.nv many.nv || fail "encrypt -j $j $mode $file: not the bytes of -j 1"
      fi
      "$norvane" decrypt -q -j $j "${K[@]}" one.nv -o many.out || fail "decrypt -j $j $mode $file"
      cmp -s "$file" many.out || fail "decrypt -j $j $mode $file: not the text"
    done
    # A pipe goes through the codec's reader alone (as it comes, or from a spool).
    cat one.nv | "$norvane" decrypt -q "${K[@]}" > piped.out || fail "piped decrypt $mode $file"
    cmp -s "$file" piped.out || fail "piped decrypt $mode $file: not the text"
  done
  # The printable line's writer carries the byte form inside: in ECB it holds the bytes
  # that the pieces wrote.
  if [ $mode = ecb ]; then
    "$norvane" encrypt -q -a -j 1 "${K[@]}" --mode ecb large -o large.line
    "$norvane" encrypt -q -j 4 "${K[@]}" --mode ecb large -o large.ecb
    python3 - large.line large.ecb << 'PY' || fail "ecb: the line's byte form is not what -j 4 wrote"
import sys
line = open(sys.argv[1], "rb").read().rstrip(b"\n")
data = line.split(b".", 1)[1]
out = bytearray()
for i in range(0, len(data), 4):
    d = [c - 59 for c in data[i:i + 4]]
    n = d[0] | d[1] << 6 | d[2] << 12 | d[3] << 18
    out += bytes((n & 255, n >> 8 & 255, n >> 16 & 255))
form = open(sys.argv[2], "rb").read()
assert bytes(out[:len(form)]) == form
PY
  fi
  # A wrong key, a cut and an extended file: the verdict and message of -j 1.
  rm -f many.out
  "$norvane" encrypt -q "${K[@]}" --mode $mode large -o one.nv
  head -c -3 one.nv > cut.nv
  { cat one.nv; printf 'xyz'; } > long.nv
  for case in "wrong.txt one.nv" "key.txt cut.nv" "key.txt long.nv"; do
    set -- $case
    "$norvane" decrypt -q -j 1 --key-file "$1" "$2" -o one.out 2> one.err
    s1=$?
    "$norvane" decrypt -q -j 4 --key-file "$1" "$2" -o many.out 2> many.err
    s4=$?
    [ $s1 -eq 3 ] && [ $s4 -eq 3 ] || fail "$mode $case: status $s1 with -j 1, $s4 with -j 4"
    cmp -s one.err many.err || fail "$mode $case: -j 4 said $(cat many.err), -j 1 $(cat one.err)"
    [ -e one.out ] || [ -e many.out ] && fail "$mode $case: output left behind"
    rm -f one.out many.out
    # The codec's reader alone (a pipe) says the same after the name.
    if [ "$2" = one.nv ]; then
      cat "$2" | "$norvane" decrypt -q --key-file "$1" > /dev/null 2> piped.err
      [ "$(sed 's/^norvane: standard input: //' piped.err)" = "$(sed 's/^norvane: one.nv: //' many.err)" ] ||
        fail "$mode $case: the pieces said $(cat many.err), the reader $(cat piped.err)"
    fi
  done
done
"$norvane" decrypt -q -j 0 "${K[@]}" one.nv -o many.out && cmp -s large many.out ||
  fail "-j 0 (the cores the process may use)"

# --- what can fail without the key fails before it is asked for ----------------------------
if command -v script > /dev/null; then
  printf 'some text\n' > small
  # Each runs at a terminal with no key source: it must fail without a prompt.
  before_key=(
    "2|refusing to write binary output to a terminal|encrypt small"
    "4|No such file or directory|encrypt small -o nofolder/x.nv"
    "4|missing: No such file or directory|encrypt missing -o x.nv"
    "3|neither the byte form nor a printable line|decrypt small -o x.txt"
    "4|missing: No such file or directory|decrypt missing -o x.txt"
  )
  for row in "${before_key[@]}"; do
    IFS='|' read -r want message arguments <<< "$row"
    script -qec "'$norvane' $arguments; echo \"status \$?\"" /dev/null < /dev/null > tty.txt
    grep -q "status $want" tty.txt || fail "'$arguments' at a terminal: $(cat tty.txt)"
    grep -q "$message" tty.txt || fail "'$arguments' at a terminal: $(cat tty.txt)"
    grep -q 'Key' tty.txt && fail "'$arguments' asked for the key before failing"
    [ -e x.nv ] || [ -e x.txt ] && fail "'$arguments' left an output" && rm -f x.nv x.txt
  done
  # An explicit "-o -" writes binary output to the terminal.
  script -qec "NORVANE_KEY=k3y-for-tests '$norvane' encrypt -q small -o -; echo \"status \$?\"" \
    /dev/null < /dev/null > tty.txt
  grep -q 'status 0' tty.txt || fail "encrypt -o - to a terminal: $(cat tty.txt)"

  # Piped input is read only after the key: the data comes through a FIFO that is written
  # only once both entries are typed. A tool that read its input first would wait for the
  # data and never ask (the wait below ends after 60 s).
  mkfifo data.fifo keys.fifo
  timeout 120 script -qfec "'$norvane' encrypt -o piped.nv < data.fifo; echo \"status \$?\"" \
    /dev/null < keys.fifo > tty.txt &
  pid=$!
  # The typing end first: script starts once it is open, then the shell in it opens the data.
  exec 5> keys.fifo 4> data.fifo
  # wait_for TEXT: until the terminal shows TEXT, at most 60 s.
  wait_for() {
    local i
    for i in $(seq 1 600); do
      grep -q "$1" tty.txt && return 0
      sleep 0.1
    done
    return 1
  }
  if wait_for 'Key (typed twice to confirm): '; then
    printf 'typed-key-9\n' >&5
    wait_for 'Repeat key: ' || fail "piped encrypt: no second entry: $(cat tty.txt)"
    printf 'typed-key-9\n' >&5
  else
    fail "piped encrypt did not ask for the key before reading its input: $(cat tty.txt)"
  fi
  printf 'the piped data' >&4
  exec 4>&- 5>&-
  wait $pid
  grep -q 'status 0' tty.txt || fail "piped encrypt after the prompt: $(cat tty.txt)"
  [ "$(grep -o 'Key' tty.txt | wc -l)" -eq 1 ] && [ "$(grep -o 'Repeat key' tty.txt | wc -l)" -eq 1 ] ||
    fail "encrypt asked other than once with one confirmation: $(cat tty.txt)"
  NORVANE_KEY=typed-key-9 "$norvane" decrypt piped.nv > piped.out
  [ "$(cat piped.out)" = 'the piped data' ] || fail "the prompted key did not decipher"

  # The same for decrypt: one entry, then the enciphered bytes come.
  timeout 120 script -qfec "'$norvane' decrypt -o piped.txt < data.fifo; echo \"status \$?\"" \
    /dev/null < keys.fifo > tty.txt &
  pid=$!
  exec 5> keys.fifo 4> data.fifo
  if wait_for 'Key: '; then
    printf 'typed-key-9\n' >&5
  else
    fail "piped decrypt did not ask for the key before reading its input: $(cat tty.txt)"
  fi
  cat piped.nv >&4
  exec 4>&- 5>&-
  wait $pid
  grep -q 'status 0' tty.txt && [ "$(cat piped.txt)" = 'the piped data' ] ||
    fail "piped decrypt after the prompt: $(cat tty.txt)"
  grep -q 'Repeat' tty.txt && fail "decrypt asked for a confirmation"
else
  skip "the checks at a terminal need script (Debian: bsdutils)"
fi

# --- a piped printable line is read no further than its header allows ---------------------
# The first 16 data characters hold the byte form's header; behind them comes an endless
# stream of data characters, or of blanks. Each must be refused (status 3) once the line
# is longer than its header says, not read forever (timeout's 124 would show that).
head -c 20 /dev/urandom > twenty
for mode in ecb cbc; do
  "$norvane" encrypt -q -a "${K[@]}" --mode $mode twenty -o twenty.line
  start=$(head -c 34 twenty.line)  # "EHeader: 0,1,1,N." (18) and 16 characters
  for filler in ';;;;' ' '; do
    timeout 60 bash -c "{ printf '%s' '$start'; yes '$filler' | tr -d '\n'; } | '$norvane' decrypt -q ${K[*]} -o endless.out" 2> err.txt
    got=$?
    [ $got -eq 3 ] || fail "endless piped $mode line of '$filler': status $got ($(cat err.txt))"
    grep -q '^norvane: standard input: ' err.txt || fail "endless piped $mode line: $(cat err.txt)"
    [ -e endless.out ] && fail "endless piped line left an output" && rm -f endless.out
  done
done
[ -z "$(ls -A "$TMPDIR")" ] || fail "files left in TMPDIR: $(ls -A "$TMPDIR")"

# --- messages ------------------------------------------------------------------------------
"$norvane" encrypt "${K[@]}" small > /dev/full 2> err.txt
got=$?
[ $got -eq 4 ] && [ "$(cat err.txt)" = "norvane: write error: No space left on device" ] ||
  fail "encrypt > /dev/full: status $got, $(cat err.txt)"
# "standard input" is never quoted, whatever the message.
"$norvane" encrypt -q "${K[@]}" large -o large.nv
"$norvane" encrypt -q -a "${K[@]}" large -o large.line
for cut in "head -c 100 large.nv" "head -c 100 large.line" "head -c 5 large.nv"; do
  $cut | "$norvane" decrypt -q "${K[@]}" > /dev/null 2> err.txt
  grep -q "^norvane: standard input: " err.txt && ! grep -q "'standard input'" err.txt ||
    fail "$cut | decrypt: $(cat err.txt)"
done

finish "all flow checks passed"
