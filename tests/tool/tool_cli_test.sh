#!/usr/bin/env bash
# The tool's command line as coreutils' users know it, for every command: abbreviated long
# options, ambiguous and unknown ones refused in getopt's words with the "Try ... --help"
# line, values that start with '-', "--"; the words of "norvane help"; key files that end in
# a lone CR; refused --iv and --key-hex values; the key length message; -q and the --key
# warning; and the progress bar only where it does not land in the output.
# Usage: tool_cli_test.sh NORVANE WORK_DIR
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
norvane=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset NORVANE_KEY

# expect STATUS STDERR ARGS...: the tool's status and its whole standard error.
expect() {
  local want=$1 message=$2
  shift 2
  "$norvane" "$@" < /dev/null > out.txt 2> err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "norvane $*: status $got, expected $want ($(cat err.txt))"
  [ "$(cat err.txt)" = "$message" ] || fail "norvane $*: message '$(cat err.txt)', expected '$message'"
}
try() {
  printf "Try '%s --help' for more information." "$1"
}

printf 'k3y-for-tests\n' > key.txt
printf 'a text of 29 bytes, not 8x...' > small
bfkey=00112233445566778899aabbccddeeff

# --- every command: unknown, ambiguous and misused options in getopt's words ----------------
# command | status of a usage error | an ambiguous abbreviation | getopt's candidates
commands=(
  "encrypt|2|--i|'--in-place' '--iv'"
  "decrypt|2|--k|'--key-file' '--key'"
  "sha1|1|--t|'--tag' '--text'"
  "blowfish|2|--k|'--key-hex' '--key-file' '--key'"
  "table|2|--=1|'--save' '--force' '--checksum' '--help'"
  "demo|2|--ke|'--key-file' '--key'"
)
for row in "${commands[@]}"; do
  IFS='|' read -r command status ambiguous candidates <<< "$row"
  help=$(try "norvane $command")
  expect "$status" "norvane: unrecognized option '--bogus'"$'\n'"$help" $command --bogus
  expect "$status" "norvane: unrecognized option '--bogus=1'"$'\n'"$help" $command --bogus=1
  expect "$status" "norvane: invalid option -- 'Y'"$'\n'"$help" $command -Y
  expect "$status" "norvane: option '$ambiguous' is ambiguous; possibilities: $candidates"$'\n'"$help" \
    $command "$ambiguous"
  expect "$status" "norvane: option '--help' doesn't allow an argument"$'\n'"$help" $command --help=x
  # --help and its abbreviations.
  "$norvane" $command --he > out.txt 2> err.txt || fail "$command --he: $(cat err.txt)"
  grep -q "^Usage: norvane $command" out.txt || fail "$command --he printed no help"
  "$norvane" help $command > out.txt 2> err.txt || fail "help $command: $(cat err.txt)"
  grep -q "^Usage: norvane $command" out.txt || fail "help $command printed no help"
done
# sha1 takes --version (and its abbreviations) as sha1sum does: the tool's version.
for word in --version --vers; do
  out=$("$norvane" sha1 $word 2> err.txt)
  [ $? -eq 0 ] && [ "$out" = "$("$norvane" --version)" ] || fail "sha1 $word: $out $(cat err.txt)"
done
expect 2 "norvane: option '--mode' requires an argument"$'\n'"$(try 'norvane encrypt')" \
  encrypt --mode
expect 2 "norvane: option '--armor' doesn't allow an argument"$'\n'"$(try 'norvane encrypt')" \
  encrypt --armor=yes small
expect 1 "norvane: option requires an argument -- 'j'"$'\n'"$(try 'norvane sha1')" sha1 -j
expect 2 "norvane: option requires an argument -- 'o'"$'\n'"$(try 'norvane decrypt')" decrypt -o
# -j is the same option in every command: a count of threads, 0 for the cores the process
# may use, at most 1024; sha1 keeps sha1sum's status 1 for a usage error.
for row in "sha1|1" "encrypt|2" "decrypt|2"; do
  IFS='|' read -r command status <<< "$row"
  help=$(try "norvane $command")
  expect "$status" "norvane: invalid --jobs argument 'x'"$'\n'"$help" $command -j x small
  expect "$status" "norvane: invalid --jobs argument '-1'"$'\n'"$help" $command --jobs=-1 small
  expect "$status" "norvane: invalid --jobs argument '2 '"$'\n'"$help" $command -j '2 ' small
  expect "$status" "norvane: --jobs argument '1025' too large (at most 1024)"$'\n'"$help" \
    $command --jobs 1025 small
  expect "$status" "norvane: --jobs argument '99999999999999999999' too large (at most 1024)"$'\n'"$help" \
    $command -j99999999999999999999 small
done
"$norvane" sha1 -j 0 small > out.txt 2> err.txt || fail "sha1 -j 0: $(cat err.txt)"
[ "$(cut -d' ' -f1 out.txt)" = "$(sha1sum small | cut -d' ' -f1)" ] || fail "sha1 -j 0: $(cat out.txt)"
expect 2 "norvane: --mode: xts not in {cbc,cfb,ecb,ofb}"$'\n'"$(try 'norvane encrypt')" \
  encrypt --key-file key.txt --mode xts small

# Unambiguous abbreviations work for every command, with values after '=' or in the next word.
"$norvane" encrypt --key-f key.txt --mo ecb --ar --ou ecb.txt small 2> err.txt ||
  fail "encrypt with abbreviations: $(cat err.txt)"
grep -q '^EHeader: 0,1,1,44\.' ecb.txt || fail "encrypt --ar did not write a printable line"
"$norvane" decrypt --key-fi=key.txt --out=ecb.out ecb.txt 2> err.txt && cmp -s small ecb.out ||
  fail "decrypt with abbreviations: $(cat err.txt)"
"$norvane" blowfish encrypt --key-h $bfkey --mo cbc --iv 0102030405060708 --qu small -o bf.1 &&
  "$norvane" blowfish encrypt --key-hex=$bfkey --mode=cbc --iv=0102030405060708 -q small -o bf.2 &&
  cmp -s bf.1 bf.2 || fail "blowfish with abbreviations differs"
"$norvane" table --che > out.txt && [ "$(cat out.txt)" = "$("$norvane" table --checksum)" ] ||
  fail "table --che: $(cat out.txt)"
"$norvane" table --sa table.bin --fo && [ "$(stat -c %s table.bin)" -eq 131088 ] || fail "table --sa"
"$norvane" demo --te 'hi there' --mo ecb > out.txt && grep -q 'hi there' out.txt && grep -q 'ecb' out.txt ||
  fail "demo --te --mo: $(head -3 out.txt)"
"$norvane" sha1 --ta small > out.txt && [ "$(cat out.txt)" = "$(sha1sum --tag small)" ] ||
  fail "sha1 --ta: $(cat out.txt)"
# A value is the next word even when it starts with '-'; "--" ends the options.
expect 4 "norvane: -x: No such file or directory" encrypt --key-file -x small -o x.nv
cp small ./-small
"$norvane" encrypt -q --key-file key.txt -o dash.nv -- -small && [ -s dash.nv ] ||
  fail "an input named -small after --"
# An option given twice: the last one counts, as with getopt.
"$norvane" encrypt -q --key-file key.txt --mode ecb --mode ofb small -o twice.nv &&
  [ "$(od -An -tx1 -j8 -N1 twice.nv | tr -d ' ')" = 00 ] || fail "the last --mode did not count"

# Operands beyond the command's are refused as coreutils refuses them; --help ends the words,
# so what follows it is not read; table without --save or --checksum says what it needs.
expect 2 "norvane: extra operand 'b'"$'\n'"$(try 'norvane encrypt')" encrypt --key-file key.txt small b
"$norvane" sha1 --help --bogus > out.txt 2> err.txt && grep -q '^Usage: norvane sha1' out.txt ||
  fail "sha1 --help --bogus: $(cat err.txt)"
expect 2 "norvane: table needs --save FILE or --checksum (see 'norvane table --help')" table --force
# The key given with --key is gone from the command line that other users see once it is read.
if [ -r /proc/self/cmdline ] && command -v mkfifo > /dev/null; then
  mkfifo key-wait.fifo
  "$norvane" encrypt -q --key visible-k3y --mode=ecb key-wait.fifo -o fifo.nv 2> err.txt &
  pid=$!
  # The tool reads its command line before it opens the FIFO, where it waits for a writer:
  # the value goes within moments (the bound is for a machine under load).
  cmdline=
  for _ in $(seq 400); do
    cmdline=$(tr '\0' ' ' < /proc/$pid/cmdline 2> /dev/null)
    case $cmdline in
      *visible-k3y* | '') sleep 0.05 ;;
      *) break ;;
    esac
  done
  printf 'abc' > key-wait.fifo
  wait $pid || fail "encrypt from a FIFO: $(cat err.txt)"
  case $cmdline in
    *visible-k3y*) fail "the --key value is still in the command line: $cmdline" ;;
  esac
  "$norvane" decrypt -q --key visible-k3y fifo.nv > fifo.out && [ "$(cat fifo.out)" = abc ] ||
    fail "the key taken from the command line is not the key given"
fi

# --- the tool's own options and words ----------------------------------------------------------
expect 2 "norvane: unrecognized option '--bogus'"$'\n'"$(try norvane)" --bogus
expect 2 "norvane: invalid option -- 'Y'"$'\n'"$(try norvane)" -Y
# The first line: the second names the paths this process measured, which may differ from
# process to process where two paths are about as fast.
version=$("$norvane" --version | head -n 1)
for word in --versio --vers --v; do
  [ "$("$norvane" $word 2>&1 | head -n 1)" = "$version" ] || fail "norvane $word is not --version"
done
"$norvane" --he > out.txt && grep -q '^Usage: norvane' out.txt || fail "norvane --he"
expect 2 "norvane: bogus is not a norvane command"$'\n'"$(try norvane)" help bogus
expect 2 "norvane: bogus is not a norvane command"$'\n'"$(try norvane)" bogus
expect 2 "norvane: help takes one command at most"$'\n'"$(try norvane)" help sha1 table
"$norvane" help > out.txt && grep -q '^Usage: norvane' out.txt || fail "norvane help"

# --- keys --------------------------------------------------------------------------------------
# A key file keeps everything but one final LF or CRLF: a lone CR at the end is key.
printf 'k3y-for-tests\r' > cr.key
printf 'k3y-for-tests\r\n' > crlf.key
"$norvane" encrypt -q --key-file cr.key small -o cr.nv || fail "encrypt with cr.key"
"$norvane" decrypt -q --key $'k3y-for-tests\r' cr.nv -o cr.out && cmp -s small cr.out ||
  fail "the lone CR of a key file was not part of the key"
"$norvane" decrypt -q --key-file key.txt cr.nv -o cr.out 2> /dev/null
[ $? -eq 3 ] || fail "a key file's lone CR was dropped (the key without it deciphered)"
"$norvane" decrypt -q --key-file crlf.key cr.nv -o cr.out 2> /dev/null
[ $? -eq 3 ] || fail "CRLF at the end of a key file was kept"
"$norvane" encrypt -q --key-file crlf.key small -o crlf.nv &&
  "$norvane" decrypt -q --key-file key.txt crlf.nv -o crlf.out && cmp -s small crlf.out ||
  fail "a final CRLF of a key file was part of the key"
# The vector: an empty one is refused, as every other that is not 16 hex digits.
for command in encrypt "blowfish encrypt"; do
  # shellcheck disable=SC2086
  expect 2 "norvane: --iv: expected 16 hex digits (8 bytes)"$'\n'"$(try "norvane ${command%% *}")" \
    $command --key-file key.txt --iv '' small -o iv.nv
  [ -e iv.nv ] && fail "$command --iv '' wrote an output" && rm -f iv.nv
  # shellcheck disable=SC2086
  expect 2 "norvane: --iv: expected 16 hex digits (8 bytes)"$'\n'"$(try "norvane ${command%% *}")" \
    $command --key-file key.txt --iv= small -o iv.nv
done
# --key-hex: an odd number of digits is said as such.
for hex in 0 001 $bfkey"0"; do
  expect 2 "norvane: --key-hex: an odd number of hex digits (2 for each byte)" \
    blowfish encrypt -q --key-hex "$hex" small -o kh.bf
done
expect 2 "norvane: --key-hex: not a hex string" blowfish encrypt -q --key-hex xyz small -o kh.bf
expect 2 "norvane: --key-hex: not a hex string" blowfish encrypt -q --key-hex 0x1 small -o kh.bf
[ -e kh.bf ] && fail "a refused --key-hex wrote an output"
# The key's length: the tool's range first, then the library's own words.
key48=$(printf 'k%.0s' $(seq 48))
expect 2 "norvane: unusable key: the key must be 6 to 48 bytes; this one has 49 (Key must be shorter than 48 characters.)" \
  encrypt -q --key "${key48}k" small -o long.nv
"$norvane" encrypt -q --key "$key48" small -o long.nv && "$norvane" decrypt -q --key "$key48" long.nv -o long.out &&
  cmp -s small long.out || fail "a 48-byte key did not work"
# -q silences the warning about --key (and --key-hex); without it the warning is given.
"$norvane" encrypt --key k3y-for-tests small -o w.nv 2> err.txt
grep -q 'visible to other users' err.txt || fail "encrypt --key gave no warning"
"$norvane" encrypt -q --key k3y-for-tests small -o w.nv 2> err.txt
[ -s err.txt ] && fail "encrypt -q --key warned: $(cat err.txt)"
"$norvane" decrypt --quiet --key k3y-for-tests w.nv -o w.out 2> err.txt
[ -s err.txt ] && fail "decrypt --quiet --key warned: $(cat err.txt)"
"$norvane" blowfish encrypt -q --key-hex $bfkey small -o w.bf 2> err.txt
[ -s err.txt ] && fail "blowfish -q --key-hex warned: $(cat err.txt)"
"$norvane" blowfish encrypt -q --key a-passphrase small -o w.bf 2> err.txt
[ -s err.txt ] && fail "blowfish -q --key warned: $(cat err.txt)"
"$norvane" encrypt --help | grep -q 'none about --key' || fail "encrypt --help does not say -q silences --key"

# --- the progress bar: never drawn into the output ---------------------------------------------
if command -v script > /dev/null; then
  yes 'a line of text' | head -c $((6 * 1024 * 1024)) > large
  "$norvane" encrypt -q --key-file key.txt large -o large.nv
  # Output and standard error on the same terminal: no bar.
  script -qec "'$norvane' decrypt --key-file key.txt large.nv" /dev/null > tty.txt
  grep -q 'MiB' tty.txt && fail "the progress bar was drawn into the output on the terminal"
  [ "$(tr -d '\r' < tty.txt | grep -c '^a line of text$')" -gt 400000 ] ||
    fail "decrypt to the terminal did not write the text"
  script -qec "'$norvane' decrypt --key-file key.txt -o /dev/stdout large.nv" /dev/null > tty.txt
  grep -q 'MiB' tty.txt && fail "the progress bar was drawn into -o /dev/stdout on the terminal"
  # The same terminal by its other names: the controlling terminal's, the device's own.
  for name in /dev/tty '$(tty)' '/dev/fd/2'; do
    script -qec "'$norvane' decrypt --key-file key.txt -o $name large.nv" /dev/null > tty.txt
    grep -q 'MiB' tty.txt && fail "the progress bar was drawn into -o $name on the terminal"
  done
  script -qec "'$norvane' decrypt --key-file key.txt large.nv > /dev/tty" /dev/null > tty.txt
  grep -q 'MiB' tty.txt && fail "the progress bar was drawn into > /dev/tty"
  # Output elsewhere: the bar is drawn on the terminal.
  script -qec "'$norvane' decrypt --key-file key.txt large.nv > large.out" /dev/null > tty.txt
  grep -q 'MiB' tty.txt || fail "no progress bar with the output in a file"
  cmp -s large large.out || fail "decrypt > file"
  script -qec "'$norvane' decrypt --key-file key.txt large.nv -o large.out" /dev/null > tty.txt
  grep -q 'MiB' tty.txt || fail "no progress bar with -o FILE"
  script -qec "'$norvane' decrypt --key-file key.txt large.nv | cat > large.out" /dev/null > tty.txt
  grep -q 'MiB' tty.txt || fail "no progress bar with the output in a pipe"
else
  skip "the progress bar checks need script (Debian: bsdutils)"
fi

finish "all command-line checks passed"
