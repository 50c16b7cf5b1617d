#!/usr/bin/env bash
# The norvane tool through its real executable: round trips in every mode with the exact
# length restored, --armor both ways, sha1 against coreutils' sha1sum, the table file, and
# a table of bad inputs with their exit statuses, messages and no output left behind.
# Usage: tool_test.sh NORVANE WORK_DIR [PART]
# PART is modes (the round trips, the header, pipes and vectors), commands (the rest) or all
# (the default); the two parts run side by side as two tests where a tool start is slow.
set -uo pipefail
norvane=$1 work=$2 part=${3:-all}
version=${NORVANE_VERSION:?set to the package version by the test definition}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
in_part() { [ "$part" = all ] || [ "$part" = "$1" ]; }
case $part in
  all | modes | commands) ;;
  *) echo "tool_test.sh: unknown part $part" >&2 && exit 2 ;;
esac
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset NORVANE_KEY
# NORVANE_TOOL_TEST_SYSTEM=windows: the tool is a Windows build run under wine. Cases that
# need POSIX-only features are marked "POSIX only" and skipped there; their Windows
# counterparts, where there is one, follow them.
windows=0
[ "${NORVANE_TOOL_TEST_SYSTEM:-}" = windows ] && windows=1
# NORVANE_TOOL_TEST_UTF8=0: the tool's C library has no UTF-8 locale (a big-endian one under
# an emulator cannot read the build machine's locale files); the UTF-8 cases are skipped.
utf8=${NORVANE_TOOL_TEST_UTF8:-1}

# run STATUS CMD...: runs CMD (stdin from /dev/null, and with no controlling terminal where
# setsid exists, so that a case without a key fails as it should instead of asking for one
# when the tests run from a terminal), keeps its output in out.txt and err.txt, and checks
# the exit status.
detach=()
command -v setsid > /dev/null && detach=(setsid -w)
run() {
  local want=$1
  shift
  "${detach[@]}" "$@" < /dev/null > out.txt 2> err.txt
  local got=$?
  [ "$got" -eq "$want" ] || fail "status $got, expected $want: $* ($(head -c 300 err.txt))"
}

key=k3y-for-tests
printf '%s\n' "$key" > key.txt
printf 'other-key\n' > wrong.txt
K=(--key-file key.txt)

bfkey=00112233445566778899aabbccddeeff
for n in 0 1 7 8 9 63 64 65 4096 100003; do
  head -c "$n" /dev/urandom > "plain$n"
done

# --- round trips: every mode, binary and armor, lengths around the block size ----------
if in_part modes; then
  for mode in ecb cbc cfb ofb; do
    for n in 0 1 7 8 9 63 64 65 4096 100003; do
      run 0 "$norvane" encrypt --mode "$mode" "${K[@]}" "plain$n" -o "c$n"
      size=$(stat -c %s "c$n")
      if [ "$n" -eq 0 ]; then
        want=12
      else
        want=$((12 + (n + 7) / 8 * 8))
        [ "$mode" = ecb ] || want=$((want + 8))
      fi
      [ "$size" -eq "$want" ] || fail "$mode $n: byte form of $size bytes, expected $want"
      run 0 "$norvane" decrypt "${K[@]}" "c$n" -o "d$n"
      cmp -s "plain$n" "d$n" || fail "$mode $n: decrypt did not restore the bytes"

      run 0 "$norvane" encrypt --armor --mode "$mode" "${K[@]}" "plain$n" -o "a$n"
      if [ "$n" -gt 0 ]; then
        [ "$(wc -l < "a$n")" -eq 1 ] || fail "$mode $n: armor is not one line"
        grep -q '^EHeader: 0,1,1,[0-9]*\.[;-z]*$' "a$n" || fail "$mode $n: armor line $(head -c 40 "a$n")"
      fi
      run 0 "$norvane" decrypt "${K[@]}" "a$n" -o "e$n"
      cmp -s "plain$n" "e$n" || fail "$mode $n: decrypt of --armor did not restore the bytes"
    done
  done

  # The header: version 1, the length, the mode ordinal (ofb 0, ecb 1, cfb 2, cbc 3).
  printf 'hello, world' > hello
  for pair in ofb:00 ecb:01 cfb:02 cbc:03; do
    run 0 "$norvane" encrypt --mode "${pair%:*}" "${K[@]}" hello -o h
    header=$(od -An -tx1 -N12 h | tr -d ' \n')
    [ "$header" = "010000000c000000${pair#*:}000000" ] || fail "${pair%:*}: header $header"
  done

  # Pipes: standard input to standard output, both forms, decrypt telling them apart.
  head -c 5000 /dev/urandom > piped
  "$norvane" encrypt "${K[@]}" < piped | "$norvane" decrypt "${K[@]}" > piped.out ||
    fail "binary pipe failed"
  cmp -s piped piped.out || fail "binary pipe did not restore the bytes"
  "$norvane" encrypt -a "${K[@]}" < piped | "$norvane" decrypt "${K[@]}" > piped.out ||
    fail "armor pipe failed"
  cmp -s piped piped.out || fail "armor pipe did not restore the bytes"

  # Standard input redirected from a file is read where it lies, from its current offset.
  "$norvane" encrypt "${K[@]}" < plain100003 > redirected.bin || fail "encrypt < file"
  "$norvane" decrypt "${K[@]}" < redirected.bin > redirected.out || fail "decrypt < file"
  cmp -s plain100003 redirected.out || fail "redirected standard input did not round-trip"
  { head -c 5 > /dev/null; "$norvane" sha1; } < plain4096 > offset.sum
  [ "$(cut -d' ' -f1 offset.sum)" = "$(tail -c +6 plain4096 | sha1sum | cut -d' ' -f1)" ] ||
    fail "sha1 of standard input did not start at its offset"
  { head -c 5 > /dev/null; "$norvane" encrypt "${K[@]}"; } < plain4096 > offset.bin
  tail -c +6 plain4096 > offset.plain
  run 0 "$norvane" decrypt "${K[@]}" offset.bin -o offset.out
  cmp -s offset.plain offset.out || fail "encrypt of standard input did not start at its offset"

  # A printable line broken over several lines (as mail does) still deciphers.
  run 0 "$norvane" encrypt -a "${K[@]}" plain100003 -o wide
  fold -w 76 wide > folded
  run 0 "$norvane" decrypt "${K[@]}" folded -o folded.out
  cmp -s plain100003 folded.out || fail "folded armor did not decipher"

  # Vectors: new and random for every run, never zero; --iv sets one.
  run 0 "$norvane" encrypt "${K[@]}" plain64 -o iv1
  run 0 "$norvane" encrypt "${K[@]}" plain64 -o iv2
  cmp -s iv1 iv2 && fail "two runs in cbc gave the same output (vector reused)"
  [ "$(tail -c 8 iv1 | od -An -tx1 | tr -d ' \n')" != 0000000000000000 ] || fail "zero vector"
  run 0 "$norvane" encrypt --iv 0123456789ABCDEF "${K[@]}" plain64 -o iv3
  [ "$(tail -c 8 iv3 | od -An -tx1 | tr -d ' \n')" = 0123456789abcdef ] ||
    fail "--iv is not the vector behind the data"
  run 0 "$norvane" encrypt --iv 0123456789abcdef "${K[@]}" plain64 -o iv4
  cmp -s iv3 iv4 || fail "the same --iv, key and data gave different output"
fi

if in_part commands; then
  run 0 "$norvane" encrypt "${K[@]}" plain4096 -o c4096
  # Key sources: NORVANE_KEY, --key (with its warning); the key is never printed.
  NORVANE_KEY=$key run 0 "$norvane" decrypt c4096 -o env.out
  cmp -s plain4096 env.out || fail "NORVANE_KEY did not decipher"
  run 0 "$norvane" decrypt --key "$key" c4096 -o opt.out
  cmp -s plain4096 opt.out || fail "--key did not decipher"
  grep -q 'visible to other users' err.txt || fail "--key gave no warning"
  grep -q -- "$key" err.txt out.txt && fail "the key was printed"

  # --in-place: atomic replacement of the input, there and back.
  cp plain4096 inplace
  run 0 "$norvane" encrypt --in-place "${K[@]}" inplace
  cmp -s plain4096 inplace && fail "--in-place left the input unchanged"
  # 4096 bytes have no fill: the key is checked only by the text's SHA-1.
  run 2 "$norvane" decrypt --in-place "${K[@]}" inplace
  grep -q 'not replaced in place' err.txt || fail "--in-place without a key check: $(cat err.txt)"
  digest=$("$norvane" sha1 plain4096)
  run 0 "$norvane" decrypt --in-place "${K[@]}" --expect-sha1 "${digest:0:40}" inplace
  cmp -s plain4096 inplace || fail "--in-place round trip"
  no_leftovers "--in-place"

  # A symbolic link as target: the file it points to is replaced, the link stays. POSIX only:
  # wine shows a Unix link as the file itself, not as a Windows link.
  if [ $windows = 0 ]; then
    echo old > linked
    ln -s linked link
    run 0 "$norvane" encrypt "${K[@]}" plain64 -o link
    [ -L link ] || fail "-o through a symbolic link replaced the link"
    run 0 "$norvane" decrypt "${K[@]}" linked -o link.out
    cmp -s plain64 link.out || fail "-o through a symbolic link did not write the file"
  fi
  # A FIFO (like a device) is written as it is, not replaced by a file.
  mkfifo fifo
  cat fifo > fifo.out &
  run 0 "$norvane" encrypt "${K[@]}" plain4096 -o fifo
  wait
  [ -p fifo ] || fail "-o to a FIFO replaced it"
  run 0 "$norvane" decrypt "${K[@]}" fifo.out -o fifo.dec
  cmp -s plain4096 fifo.dec || fail "-o to a FIFO"
  no_leftovers "-o to a link or a FIFO"

  # File names outside ASCII, as arguments and as files (UTF-8 here; UTF-16 on Windows).
  uname='données-ß-€-日本.txt'
  cp plain4096 "$uname"
  run 0 "$norvane" encrypt "${K[@]}" "$uname" -o "$uname.nvz"
  run 0 "$norvane" decrypt "${K[@]}" "$uname.nvz" -o "$uname.out"
  cmp -s plain4096 "$uname.out" || fail "round trip through a name outside ASCII"
  run 0 "$norvane" sha1 "$uname"
  [ "$(cat out.txt)" = "$(sha1sum "$uname")" ] || fail "sha1 of a name outside ASCII: $(cat out.txt)"
  no_leftovers "names outside ASCII"

  # Interrupted by a signal half way: no output, no temporary file. 1 GiB with no blocks on
  # the disk (sparse) keeps the tool busy for seconds anywhere. Under wine, a signal that came
  # while wine was still starting the program has been seen to get lost (the run then
  # completing), so there SIGINT waits for the tool's temporary output, which Windows names.
  # (A background job of a script starts with SIGINT ignored; env gives it the default back.)
  truncate -s 1G interrupted
  env --default-signal=INT "$norvane" encrypt -q "${K[@]}" interrupted -o interrupted.bin &
  pid=$!
  if [ $windows = 1 ]; then
    for _ in $(seq 1 1200); do
      [ -n "$(find . -maxdepth 1 -name '.interrupted.bin.norvane-*' | head -n 1)" ] && break
      kill -0 $pid 2> /dev/null || break
      sleep 0.05
    done
  else
    sleep 0.5
  fi
  kill -INT $pid 2> /dev/null
  wait $pid
  status=$?
  [ $status -ne 0 ] || fail "an encrypt sent SIGINT ended with status 0: it was not busy, or the signal was lost"
  [ -e interrupted.bin ] && fail "an interrupted encrypt left its output"
  no_leftovers "an interrupted encrypt"
  rm -f interrupted

  # --- Blowfish ----------------------------------------------------------------------------
  for mode in ecb cbc cfb8; do
    for n in 8 64 4096 100000 9 100003; do
      [ "$mode" = ecb ] && [ $((n % 8)) -ne 0 ] && continue
      head -c "$n" /dev/urandom > bf.in
      run 0 "$norvane" blowfish encrypt -q --mode "$mode" --key-hex "$bfkey" bf.in -o bf.enc
      [ "$(stat -c %s bf.enc)" -eq "$n" ] || fail "blowfish $mode $n: length changed"
      run 0 "$norvane" blowfish decrypt -q --mode "$mode" --key-hex "$bfkey" bf.enc -o bf.out
      cmp -s bf.in bf.out || fail "blowfish $mode $n: round trip"
      iv=(--iv 0102030405060708)
      [ "$mode" = ecb ] && iv=()
      NORVANE_KEY=a-passphrase run 0 "$norvane" blowfish encrypt -q --mode "$mode" "${iv[@]}" \
        bf.in -o bf.enc
      NORVANE_KEY=a-passphrase run 0 "$norvane" blowfish decrypt -q --mode "$mode" "${iv[@]}" \
        bf.enc -o bf.out
      cmp -s bf.in bf.out || fail "blowfish $mode $n with a passphrase: round trip"
    done
  done
  # Against OpenSSL's Blowfish (legacy provider), where it is available.
  if openssl enc -bf-cbc -provider legacy -provider default -nopad -K "$bfkey" \
    -iv 0102030405060708 -in plain4096 -out bf.ossl 2> /dev/null; then
    run 0 "$norvane" blowfish encrypt --mode cbc --key-hex "$bfkey" --iv 0102030405060708 \
      plain4096 -o bf.ours
    cmp -s bf.ossl bf.ours || fail "blowfish cbc differs from openssl"
    openssl enc -bf-ecb -provider legacy -provider default -nopad -K "$bfkey" \
      -in plain4096 -out bf.ossl
    run 0 "$norvane" blowfish encrypt --mode ecb --key-hex "$bfkey" plain4096 -o bf.ours
    cmp -s bf.ossl bf.ours || fail "blowfish ecb differs from openssl"
  else
    echo "note: openssl without Blowfish; cross-check skipped"
  fi
  run 0 "$norvane" blowfish encrypt --mode cbc --key-hex "$bfkey" plain64 -o bf.warn
  grep -q 'no --iv given' err.txt || fail "blowfish gave no warning about the derived vector"

  # --- sha1 against coreutils' sha1sum -------------------------------------------------------
  mkdir sums && cd sums || exit 1
  printf 'abc' > abc
  : > empty
  head -c 100000 /dev/urandom > random
  printf 'x' > 'with space'
  if [ $windows = 0 ]; then
    printf 'y' > 'back\slash'
    printf 'z' > "$(printf 'new\nline')"
  fi
  printf 'w' > "it's"
  mkdir folder
  # same_as_sha1sum ARGS...: stdout, stderr (program name aside) and status must match.
  same_as_sha1sum() {
    local input=$1
    shift
    # shellcheck disable=SC2086
    "$norvane" sha1 ${ours_only:-} "$@" < "$input" > ../ours.out 2> ../ours.err
    local ours=$?
    sha1sum "$@" < "$input" > ../theirs.out 2> ../theirs.err
    local theirs=$?
    sed -i 's/^sha1sum: /norvane: /' ../theirs.err
    local what
    what="sha1 ${ours_only:-}$(echo " $*" | head -c 150)"
    [ "$ours" -eq "$theirs" ] || fail "$what: status $ours, sha1sum $theirs"
    cmp -s ../ours.out ../theirs.out || fail "$what: output differs: $(diff ../ours.out ../theirs.out | head -5)"
    cmp -s ../ours.err ../theirs.err || fail "$what: messages differ: $(diff ../ours.err ../theirs.err | head -5)"
  }
  names=(abc empty random 'with space' 'back\slash' "$(printf 'new\nline')" "it's")
  # POSIX only: on Windows '\' separates folders and a line break is no part of a name.
  [ $windows = 1 ] && names=(abc empty random 'with space' "it's")
  same_as_sha1sum abc "${names[@]}"
  same_as_sha1sum random
  same_as_sha1sum abc - abc
  same_as_sha1sum abc --tag "${names[@]}"
  same_as_sha1sum abc -b abc random
  same_as_sha1sum abc abc missing folder random
  sha1sum "${names[@]}" > good.list
  sha1sum --tag abc random > tagged.list
  {
    sha1sum abc random
    echo '# a comment line'
    echo 'not a checksum line'
    echo '0000000000000000000000000000000000000000  empty'
    echo 'da39a3ee5e6b4b0d3255bfef95601890afd80709  missing'
    printf 'A9993E364706816ABA3E25717850C26C9CD0D89D  abc\r\n'
    echo 'a9993e364706816aba3e25717850c26c9cd0d89d abc'
  } > mixed.list
  printf 'nothing here\n\n' > junk.list
  printf 'da39a3ee5e6b4b0d3255bfef95601890afd80709  missing\n' > missing.list
  for opts in "" --quiet --status --warn --strict --ignore-missing "--quiet --warn" \
    "--warn --status" "--status --quiet"; do
    # shellcheck disable=SC2086
    {
      same_as_sha1sum abc --check $opts good.list
      same_as_sha1sum abc --check $opts tagged.list
      same_as_sha1sum abc --check $opts mixed.list
      same_as_sha1sum abc --check $opts junk.list
      same_as_sha1sum abc --check $opts missing.list
      same_as_sha1sum abc --check $opts good.list nonexistent.list mixed.list
      same_as_sha1sum good.list --check $opts
    }
  done
  if [ $windows = 0 ]; then
    # POSIX only: names with line breaks and bytes that are no UTF-8, and the locales.
    # Names in messages, quoted as coreutils quotes them, in the C locale and in UTF-8.
    odd_names=("$(printf 'new\nline')" "$(printf '\xff\xfe')" "é" "a=b" "a:b" "it's" "tab$(printf '\t')x")
    locales=(C C.UTF-8)
    [ "$utf8" = 0 ] && locales=(C)
    for locale in "${locales[@]}"; do
      LC_ALL=$locale same_as_sha1sum abc "${odd_names[@]/#/missing-}" abc
      LC_ALL=$locale same_as_sha1sum abc "${odd_names[@]}"
    done
    printf 'p' > "$(printf '\xff\xfe')"
    printf 'q' > é
    printf 'r' > a=b
    locale=${locales[-1]}
    LC_ALL=$locale same_as_sha1sum abc "$(printf '\xff\xfe')" é a=b
    LC_ALL=$locale sha1sum "$(printf '\xff\xfe')" é a=b "$(printf 'new\nline')" > odd.list
    LC_ALL=$locale same_as_sha1sum abc --check odd.list
    # -z: zero bytes end the lines and names are written as they are.
    same_as_sha1sum abc -z "${names[@]}"
    same_as_sha1sum abc -z --tag abc "$(printf 'new\nline')"
    # The format decision of one list holds for the lists after it; standard input among them.
    sha1sum abc random > two-blanks.list
    printf 'a9993e364706816aba3e25717850c26c9cd0d89d abc\n' > one-blank.list
    same_as_sha1sum one-blank.list --check two-blanks.list -
    same_as_sha1sum two-blanks.list --check one-blank.list -
    same_as_sha1sum abc --check one-blank.list two-blanks.list
    # A folder as a list is a read error; as a listed file it cannot be read.
    same_as_sha1sum abc --check folder
    printf 'da39a3ee5e6b4b0d3255bfef95601890afd80709  folder\n' > folder.list
    same_as_sha1sum abc --check folder.list
    # Many files on several threads: the same output and statuses as one at a time.
    mkdir many
    for i in $(seq 1 300); do head -c $((i * 97)) /dev/urandom > "many/f$i"; done
    many=(many/*)
    many+=(missing folder - "${many[@]:0:5}")
    same_as_sha1sum abc "${many[@]}"
    ours_only="-j 1" same_as_sha1sum abc "${many[@]}"
    ours_only="-j 7" same_as_sha1sum abc "${many[@]}"
    ours_only="-j 3" same_as_sha1sum abc --tag -z "${many[@]}"
    sha1sum "${many[@]}" > many.list 2> /dev/null
    sed -i '5s/^[0-9a-f]/0/; 7s/^/not a checksum line /; 9s/  /  missing-/' many.list
    for opts in "" --quiet --warn "--ignore-missing --strict"; do
      # shellcheck disable=SC2086
      {
        ours_only="-j 1" same_as_sha1sum abc --check $opts many.list
        ours_only="-j 6" same_as_sha1sum abc --check $opts many.list good.list
      }
    done
  fi
  if [ $windows = 1 ]; then
    # Windows: a name given with '\' between folders is shown as sha1sum shows a name with a
    # backslash (a '\' before the digest, the backslash doubled), and --check reads it back.
    mkdir sub && printf 'abc' > sub/abc
    "$norvane" sha1 'sub\abc' > ../ours.out 2> ../ours.err || fail "sha1 'sub\abc': $(cat ../ours.err)"
    printf '\\a9993e364706816aba3e25717850c26c9cd0d89d  sub\\\\abc\n' > ../theirs.out
    cmp -s ../ours.out ../theirs.out || fail "sha1 'sub\abc' printed $(cat ../ours.out)"
    "$norvane" sha1 --check ../ours.out > ../check.out 2>&1 || fail "sha1 --check of 'sub\abc': $(cat ../check.out)"
    grep -q ': OK$' ../check.out || fail "sha1 --check of 'sub\abc': $(cat ../check.out)"
  fi
  cd .. || exit 1

  # --- the table file ------------------------------------------------------------------------
  run 0 "$norvane" table --save table.bin --checksum
  [ "$(stat -c %s table.bin)" -eq 131088 ] || fail "table file of $(stat -c %s table.bin) bytes"
  [ "$(od -An -tx1 -j4 -N12 table.bin | tr -d ' \n')" = 000100010000000000000000 ] ||
    fail "table header: rows, cols or reserved bytes"
  stored=$(od -An -tu4 -N4 --endian=little table.bin | tr -d ' ')
  summed=$(od -An -v -tu2 -j16 --endian=little table.bin | tr -s ' ' '\n' |
    awk '{ s += $1 } END { printf "%d", s % 4294967296 }')
  [ "$stored" = "$summed" ] || fail "table checksum $stored, the cells sum to $summed"
  [ "$(cat out.txt)" = "$(printf '%08x' "$stored")" ] || fail "--checksum printed $(cat out.txt)"
  run 0 "$norvane" table --save table2.bin
  cmp -s table.bin table2.bin || fail "two saves differ"

  # --- bad inputs: status, message, and no output file ---------------------------------------
  printf 'a text of 29 bytes, not 8x...' > odd
  run 0 "$norvane" encrypt "${K[@]}" odd -o odd.bin
  run 0 "$norvane" encrypt -a "${K[@]}" odd -o odd.txt
  head -c 30 odd.bin > truncated.bin
  head -c 40 odd.txt > truncated.txt
  printf 'EHeader: 0,1,1,36.this is not what encrypt wrote\n' > corrupt.txt
  printf 'hello there, not a cipher text at all\n' > nodot.txt
  cp odd.bin badmode.bin && printf '\x07' | dd of=badmode.bin bs=1 seek=8 conv=notrunc status=none
  touch notafolder
  echo "keep me" > keep.txt
  long_key=$(printf 'k%.0s' $(seq 49))
  # A file used as a folder: Windows reports the path as missing.
  not_a_folder="Not a directory"
  [ $windows = 1 ] && not_a_folder="No such file or directory"
  # status | message | arguments (the output is always target, or keep.txt where named)
  bad_inputs=(
    "3|wrong key or corrupt input|decrypt --key-file wrong.txt odd.bin -o target"
    "3|wrong key or corrupt input|decrypt --key-file wrong.txt odd.txt -o target"
    "3|wrong key or corrupt input|decrypt --key-file wrong.txt odd.bin -o keep.txt"
    "3|truncated.bin: the stored length is beyond the data (30 bytes where the header needs 52)|decrypt --key-file key.txt truncated.bin -o target"
    "3|truncated.txt: truncated printable line|decrypt --key-file key.txt truncated.txt -o target"
    "3|corrupt.txt: corrupt printable line|decrypt --key-file key.txt corrupt.txt -o target"
    "3|nodot.txt: neither the byte form nor a printable line|decrypt --key-file key.txt nodot.txt -o target"
    "3|badmode.bin: corrupt header (unknown mode 7)|decrypt --key-file key.txt badmode.bin -o target"
    "4|missing.bin: No such file or directory|decrypt --key-file key.txt missing.bin -o target"
    "4|nofolder/target: No such file or directory|encrypt --key-file key.txt odd -o nofolder/target"
    "4|notafolder/target: $not_a_folder|encrypt --key-file key.txt odd -o notafolder/target"
    "4|nokey.txt: No such file or directory|encrypt --key-file nokey.txt odd -o target"
    "2|--iv: expected 16 hex digits (8 bytes)|encrypt --key-file key.txt --iv 0123456789abcdeg odd -o target"
    "2|--iv: expected 16 hex digits (8 bytes)|encrypt --key-file key.txt --iv 0123 odd -o target"
    "2|--iv: the vector must not be all zero|encrypt --key-file key.txt --iv 0000000000000000 odd -o target"
    "2|--iv: ECB mode uses no vector|encrypt --key-file key.txt --mode ecb --iv 0123456789abcdef odd -o target"
    "2|--mode: xts not in {cbc,cfb,ecb,ofb}|encrypt --key-file key.txt --mode xts odd -o target"
    "2|unusable key: the key must be 6 to 48 bytes; this one has 3 (WARNING!: Zavidiz Cypher requires a key of at least six characters.)|encrypt --key abc odd -o target"
    "2|unusable key: the key must be 6 to 48 bytes; this one has 49 (Key must be shorter than 48 characters.)|encrypt --key $long_key odd -o target"
    "2|no key given|encrypt odd -o target"
    "2|output is the input file|encrypt --key-file key.txt keep.txt -o keep.txt"
    "2|--in-place needs an input file|encrypt --key-file key.txt --in-place"
    "2|extra operand 'extra'|encrypt --key-file key.txt odd extra -o target"
    "2|--frobnicate|encrypt --frobnicate odd"
    "2|a command is required: encrypt, decrypt, sha1, blowfish, table, export-age or demo|"
    "2|ECB mode needs a length that is a multiple of 8 bytes|blowfish encrypt --mode ecb --key-hex $bfkey odd -o target"
    "3|ECB mode needs a length that is a multiple of 8 bytes|blowfish decrypt --mode ecb --key-hex $bfkey odd -o target"
    "2|--key-hex: a Blowfish key has 8 to 448 bits|blowfish encrypt --key-hex $(printf '00%.0s' $(seq 57)) odd -o target"
    "2|--key-hex: not a hex string|blowfish encrypt --key-hex xyz1 odd -o target"
    "2|ACTION: scramble not in {encrypt,decrypt}|blowfish scramble --key-hex $bfkey odd -o target"
    "2|--save needs a file name|table --save -"
    "4|nofolder/table.bin: No such file or directory|table --save nofolder/table.bin"
  )
  for row in "${bad_inputs[@]}"; do
    IFS='|' read -r want message arguments <<< "$row"
    # shellcheck disable=SC2086
    run "$want" "$norvane" $arguments
    grep -qF -- "$message" err.txt || fail "'$arguments': message '$(cat err.txt)', expected '$message'"
    [ "$(wc -l < err.txt)" -le 2 ] || fail "'$arguments': more than a short message: $(cat err.txt)"
    [ -e target ] && fail "'$arguments': output file left behind" && rm -f target
    no_leftovers "$arguments"
  done
  [ "$(cat keep.txt)" = "keep me" ] || fail "a failed run changed an existing target"

  # --- help, version, demo --------------------------------------------------------------------
  run 0 "$norvane" --version
  grep -qxF "norvane $version (library norvane40 $version, host version 4)" out.txt ||
    fail "--version: $(cat out.txt)"
  grep -Eq '^paths: vesk=[a-z0-9-]+ sha1=[a-z0-9-]+ blowfish=[a-z0-9-]+$' out.txt || fail "--version paths"
  # The copyright and licence lines as coreutils prints them.
  grep -qx 'Copyright (C) 2027 The norvane developers.' out.txt || fail "--version: no copyright line"
  grep -qx 'License BSD-2-Clause: BSD 2-Clause License <https://spdx.org/licenses/BSD-2-Clause.html>.' \
    out.txt || fail "--version: no licence line"
  grep -qx 'There is NO WARRANTY, to the extent permitted by law.' out.txt || fail "--version: no warranty line"
  # The help ends with the word on what the formats do not protect.
  run 0 "$norvane" --help
  [ "$(tail -n 1 out.txt)" = "Not for new data: no integrity check, legacy algorithms, table lookups not constant-time." ] ||
    fail "--help: last line '$(tail -n 1 out.txt)'"
  # NORVANE_CPU_PATH forces a path; the names the library did not take are shown once, on
  # standard error, with the words it accepts.
  run 0 env NORVANE_CPU_DISABLE=avx512x NORVANE_CPU_PATH=sha1=bogus,blowfish=generic "$norvane" --version
  grep -q ' blowfish=generic$' out.txt || fail "NORVANE_CPU_PATH: $(cat out.txt)"
  [ "$(grep -c '^norvane: NORVANE_CPU_DISABLE: "avx512x" names no feature (accepted: sse2, ' err.txt)" = 1 ] ||
    fail "an unknown feature name: $(cat err.txt)"
  grep -q '^norvane: NORVANE_CPU_PATH: "sha1=bogus" names no path (accepted: sha1=portable' err.txt ||
    fail "an unknown path name: $(cat err.txt)"
  [ "$(wc -l < err.txt)" -eq 2 ] || fail "each refused name once: $(cat err.txt)"
  for command in encrypt decrypt sha1 blowfish table demo; do
    run 0 "$norvane" "$command" --help
    grep -q 'Usage:' out.txt || fail "$command --help"
  done
  run 0 "$norvane" demo
  sample="The quick brown fox jumps over the lazy dog."
  grep -q 'the round trip restores the text' out.txt || fail "demo: no round trip"
  grep -q "$(printf '%s' "$sample" | sha1sum | cut -d' ' -f1)" out.txt || fail "demo: digest"
  grep -q '^   EHeader: 0,1,1,68\.' out.txt || fail "demo: no printable line"

  # --- the progress bar, on a terminal only --------------------------------------------------
  # script(1) gives the tool a pseudo-terminal; under wine that is the program's console,
  # which draws through escape sequences (taken out again by tty_text) and ends a typed line
  # with a carriage return.
  enter='\n'
  [ $windows = 1 ] && enter='\r'
  tty_text() {
    if [ $windows = 1 ]; then
      sed -i 's/\x1b\[K//g; s/\x1b\[[0-9]*C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g' tty.txt
    fi
  }
  if command -v script > /dev/null; then
    head -c $((6 * 1024 * 1024)) /dev/zero > large
    script -qec "'$norvane' encrypt --key-file key.txt large -o large.bin" /dev/null > tty.txt
    tty_text
    grep -q 'MiB' tty.txt || fail "no progress bar on a terminal"
    script -qec "'$norvane' encrypt -q --key-file key.txt large -o large.bin" /dev/null > tty.txt
    tty_text
    grep -q '%' tty.txt && fail "--quiet still drew a progress bar"
    run 0 "$norvane" decrypt --key-file key.txt large.bin -o large.out
    grep -q '%' err.txt && fail "progress bar drawn when standard error is not a terminal"
    cmp -s large large.out || fail "6 MiB round trip"

    # Binary output is not written to a terminal.
    script -qec "'$norvane' encrypt --key-file key.txt plain64" /dev/null > tty.txt
    [ $? -eq 2 ] || fail "binary output to a terminal: status"
    tty_text
    grep -q 'refusing to write binary output to a terminal' tty.txt || fail "binary to a terminal"

    # The prompt: asked twice for encrypt, typed without echo. On POSIX each answer is typed
    # once its prompt is shown; the Windows console keeps what is typed early, so there the
    # answers are fed a second apart.
    if [ $windows = 0 ]; then
      python3 "$here/answer_prompts.py" 'key (typed twice to confirm):=typed-key-1' \
        'repeat key:=typed-key-1' -- "$norvane" encrypt plain64 -o prompted.bin 2> tty.txt
    else
      { sleep 1.5; printf "typed-key-1$enter"; sleep 1; printf "typed-key-1$enter"; sleep 1; } |
        script -qec "'$norvane' encrypt plain64 -o prompted.bin" /dev/null > tty.txt
      tty_text
    fi
    grep -q 'Repeat key: ' tty.txt || fail "encrypt did not ask for the key twice"
    grep -q 'typed-key-1' tty.txt && fail "the typed key was echoed"
    NORVANE_KEY=typed-key-1 run 0 "$norvane" decrypt prompted.bin -o prompted.out
    cmp -s plain64 prompted.out || fail "the prompted key did not decipher"
  else
    skip "the terminal checks need script (Debian: bsdutils)"
  fi
fi

finish "all tool checks passed"
