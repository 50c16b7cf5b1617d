#!/usr/bin/env bash
# What the tool leaves on the disk and where it writes: targets that are open descriptors
# (/dev/stdout in a log), spools and new targets that never hold plain text readable and
# leave nothing behind after SIGKILL, their modes while the tool writes, where piped input
# is spooled, the sticky-folder rule for -o links, and names of up to 255 bytes.
# Usage: tool_io_test.sh NORVANE WORK_DIR
set -uo pipefail
source "$(cd "$(dirname "$0")" && pwd)/common.sh"
norvane=$(realpath "$1") work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
unset NORVANE_KEY
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"

printf 'k3y-for-tests\n' > key.txt
K=(--key-file key.txt)
# A plain text that a scan recognises: one marker line repeated (32 MiB), enciphered by name.
marker=PLAIN-TEXT-MARKER-7c1e
mkdir -p src
yes "$marker-0123456789abcdef" | head -c $((32 * 1024 * 1024)) > src/plain
"$norvane" encrypt -q "${K[@]}" src/plain -o src/plain.nv || fail "encrypt of the marked text"
printf 'small text\n' > src/small
"$norvane" encrypt -q "${K[@]}" src/small -o src/small.nv || fail "encrypt of a small text"

# --- targets that are open descriptors: written through the descriptor -------------------
# CASE|SHELL COMMAND (N is the tool); the log must then hold "before", the text, "after".
cases=(
  'stdout|{ echo before; $N decrypt -q --key-file key.txt -o /dev/stdout src/small.nv; echo after; } > log.txt'
  'stderr|{ echo before >&2; $N decrypt -q --key-file key.txt -o /dev/stderr src/small.nv; echo after >&2; } 2> log.txt'
  'fd 3|{ echo before >&3; $N decrypt -q --key-file key.txt -o /dev/fd/3 src/small.nv; echo after >&3; } 3> log.txt'
  'proc fd|{ echo before; $N decrypt -q --key-file key.txt -o /proc/self/fd/1 src/small.nv; echo after; } > log.txt'
  'link to stdout|ln -sf /dev/stdout out.link; { echo before; $N decrypt -q --key-file key.txt -o out.link src/small.nv; echo after; } > log.txt'
  'append|echo before > log.txt; { $N decrypt -q --key-file key.txt -o /dev/stdout src/small.nv; echo after; } >> log.txt'
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  rm -f log.txt
  N=$norvane bash -c "${entry#*|}" || fail "$name: status $?"
  [ "$(cat log.txt 2> /dev/null)" = "$(printf 'before\nsmall text\nafter')" ] ||
    fail "$name: the log holds $(od -c log.txt | head -n 3)"
done
[ -L out.link ] || fail "the link to /dev/stdout was replaced"
out=$("$norvane" decrypt -q "${K[@]}" -o /dev/stdout src/small.nv | cat)
[ $? -eq 0 ] && [ "$out" = "small text" ] || fail "decrypt -o /dev/stdout into a pipe: '$out'"
out=$("$norvane" encrypt -q "${K[@]}" -a -o /dev/stdout src/small | "$norvane" decrypt -q "${K[@]}")
[ "$out" = "small text" ] || fail "encrypt -a -o /dev/stdout into a pipe: '$out'"
# The input itself as a descriptor target is still the input.
cp src/small.nv same.nv
"$norvane" decrypt -q "${K[@]}" same.nv -o /dev/stdout 1<> same.nv 2> err.txt
[ $? -eq 2 ] && grep -q 'output is the input file' err.txt || fail "the input as /dev/stdout: $(cat err.txt)"
cmp -s src/small.nv same.nv || fail "the input given as /dev/stdout was changed"

# --- piped input to a target that is no regular file spools in TMPDIR -----------------------
# A TMPDIR that does not exist shows where the spool goes: there for /dev/null and standard
# output, beside the target for a file.
echo x | TMPDIR=$work/no-such-folder "$norvane" encrypt -q "${K[@]}" -o /dev/null 2> err.txt
[ $? -eq 4 ] && grep -q "spool file for standard input in .*no-such-folder" err.txt ||
  fail "piped input to /dev/null did not spool in TMPDIR: $(cat err.txt)"
echo x | "$norvane" encrypt -q "${K[@]}" -o /dev/null || fail "piped input to /dev/null"
echo x | TMPDIR=$work/no-such-folder "$norvane" encrypt -q "${K[@]}" -o beside.nv ||
  fail "piped input to a file spooled elsewhere than beside it"
mkfifo fifo.out
# Held open for reading and writing, so that the tool's open never waits for a reader.
exec 7<> fifo.out
echo x | TMPDIR=$work/no-such-folder "$norvane" encrypt -q "${K[@]}" -o fifo.out 2> err.txt
[ $? -eq 4 ] && grep -q "no-such-folder" err.txt || fail "piped input to a FIFO: $(cat err.txt)"
echo x | "$norvane" encrypt -q "${K[@]}" -o fifo.out || fail "piped input to a FIFO"
exec 7>&-

# --- files the tool makes for itself: their mode and content while it writes ------------------
# tool_files PID FOLDER: the regular files that the process has open in FOLDER (the
# target's, and TMPDIR), as /proc/PID/fd/N (an unnamed file shows as "FOLDER/#INODE
# (deleted)").
tool_files() {
  local fd target
  for fd in /proc/"$1"/fd/*; do
    target=$(readlink "$fd" 2> /dev/null) || continue
    [[ $target == "$work/$2"/* || $target == "$TMPDIR"/* ]] || continue
    [ -f "$fd" ] && echo "$fd"
  done
}
# wait_for_files PID FOLDER: until the process has such a file open (or has ended).
wait_for_files() {
  for _ in $(seq 1 2000); do
    [ -n "$(tool_files "$1" "$2")" ] && return 0
    kill -0 "$1" 2> /dev/null || return 1
    sleep 0.01
  done
  return 1
}
if [ -d /proc/self/fd ]; then
  # Piped encrypt: the first MiB comes, then the pipe waits until the checks are done.
  mkdir -p spooled
  mkfifo hold
  { head -c $((1024 * 1024)) src/plain; cat hold > /dev/null; } |
    "$norvane" encrypt -q "${K[@]}" -o spooled/out.nv &
  pid=$!
  if wait_for_files $pid spooled; then
    # The new target (opened first, before the key, and still empty) and the spool: the
    # spool is the one that fills with the first MiB; both are the caller's alone.
    spool='' size=0
    for _ in $(seq 1 2000); do
      for f in $(tool_files $pid spooled); do
        s=$(stat -L -c %s "$f")
        [ "$s" -gt "$size" ] && size=$s spool=$f
      done
      [ "$size" -gt 0 ] && break
      sleep 0.01
    done
    for f in $(tool_files $pid spooled); do
      [ "$(stat -L -c %a "$f")" = 600 ] || fail "a file of the tool has mode $(stat -L -c %a "$f")"
    done
    [ "$size" -gt 0 ] || fail "nothing spooled yet after the first MiB"
    grep -aq "$marker" "$spool" && fail "the spool file holds the plain text"
    left=$(find spooled "$TMPDIR" -type f | head -n 3)
    [ -z "$left" ] || fail "the spool file has a name: $left"
  else
    fail "no spool file open while piped input was waiting"
  fi
  echo > hold
  wait $pid || fail "the held piped encrypt"
  rm -f hold
  # By name: the new target while it is written (stopped, so that it stays open).
  # One thread: a run over many cores could end between two looks.
  for run in "decrypt -j 1 src/plain.nv" "encrypt src/plain"; do
    rm -rf target && mkdir target
    # shellcheck disable=SC2086
    "$norvane" $run -q "${K[@]}" -o target/out &
    pid=$!
    if wait_for_files $pid target; then
      kill -STOP $pid
      for f in $(tool_files $pid target); do
        [ "$(stat -L -c %a "$f")" = 600 ] ||
          fail "$run: the new file has mode $(stat -L -c %a "$f") while it is written"
      done
      left=$(find target -type f | head -n 3)
      [ -z "$left" ] || fail "$run: the unfinished target has a name: $left"
      kill -CONT $pid
    else
      fail "$run: no new file seen open while it wrote 32 MiB"
    fi
    wait $pid || fail "$run by name"
    [ "$(stat -c %a target/out)" = "$(printf '%o' $((0666 & ~$(umask))))" ] ||
      fail "$run: the new target has mode $(stat -c %a target/out)"
  done
  cmp -s src/plain <("$norvane" decrypt -q "${K[@]}" target/out) || fail "encrypt by name"
fi

# --- SIGKILL at random moments leaves no plain text in any file the tool made ---------------
# scan CASE: no file under the folders it may write holds the marker, but the target of a
# run that was not killed; and nothing of the tool's is left there.
scan() {
  local hit
  hit=$(grep -rla "$marker" killed "$TMPDIR" 2> /dev/null | grep -v '^killed/done$' | head -n 3)
  [ -z "$hit" ] || fail "$1: plain text left on the disk in $hit"
  hit=$(find killed "$TMPDIR" -name '.*norvane-*' | head -n 3)
  [ -z "$hit" ] || fail "$1: left behind: $hit"
}
# The commands, with the target killed/out; each runs 6 times, killed after 0 to 0.6 s.
kills=(
  "piped encrypt|cat src/plain | \$N encrypt -q --key-file key.txt -o killed/out"
  "decrypt by name|\$N decrypt -q --key-file key.txt src/plain.nv -o killed/out"
  "piped decrypt|cat src/plain.nv | \$N decrypt -q --key-file key.txt -o killed/out"
  "decrypt of a piped line|\$N encrypt -q -a --key-file key.txt src/plain | \$N decrypt -q --key-file key.txt -o killed/out"
)
mkdir -p killed
# Where the file system has no unnamed files (O_TMPFILE), a new target is a named file until
# it is complete, and a SIGKILL can leave it (the manual says so): only the spools are held
# to the scan there.
unnamed=true
python3 -c 'import os, sys; os.close(os.open(sys.argv[1], os.O_TMPFILE | os.O_WRONLY, 0o600))' killed ||
  unnamed=false
$unnamed || skip "no O_TMPFILE in $work: decrypt's target is not scanned after SIGKILL"
for entry in "${kills[@]}"; do
  name=${entry%%|*}
  [[ $name == *decrypt* ]] && ! $unnamed && continue
  for run in 1 2 3 4 5 6; do
    rm -rf killed && mkdir killed
    find "$TMPDIR" -mindepth 1 -delete
    N=$norvane bash -c "${entry#*|}" 2> /dev/null &
    job=$!
    sleep "0.$((RANDOM % 6))$((RANDOM % 10))"
    # The tool itself, not the shell around it: every norvane that the job's shell started.
    for p in $(pgrep -P $job) $job; do
      [ "$(readlink /proc/$p/exe 2> /dev/null)" = "$(readlink -f "$norvane")" ] && kill -KILL $p 2> /dev/null
    done
    wait $job 2> /dev/null
    # A run that ended before the kill wrote its target: that one may hold the text.
    [ -e killed/out ] && mv killed/out killed/done
    scan "$name (run $run)"
  done
done
rm -rf killed

# --- a printable line gets no more room than its header announces -------------------------
(printf 'EHeader: 0,1,1,28.'; yes ';;;;' | tr -d '\n') |
  timeout 120 "$norvane" decrypt "${K[@]}" -o line.out 2> err.txt
status=$?
# The header that the first 16 characters decode to is refused at once (status 3, as by
# name); tool.flow feeds endless data behind a sound header.
[ $status -eq 3 ] && grep -q '^norvane: standard input: ' err.txt ||
  fail "an endless printable line: status $status, $(cat err.txt)"
[ -e line.out ] && fail "the endless printable line left a target"
# Broken over lines, with CRLF and blanks, a piped line still deciphers.
"$norvane" encrypt -q -a "${K[@]}" src/small -o small.line
for shape in "fold -w 24" "fold -w 30 | sed 's/\$/\r/'" "sed 's/\\(.\\{40\\}\\)/\\1  /g'"; do
  out=$(bash -c "$shape" < small.line | "$norvane" decrypt -q "${K[@]}")
  [ "$out" = "small text" ] || fail "piped line through '$shape': '$out'"
done

# --- links in a sticky folder that everybody may write ----------------------------------------
# The kernel's rule: followed only when the link's owner is the caller or the folder's.
if [ "$(id -u)" -eq 0 ] && id nobody > /dev/null 2>&1; then
  mkdir -p sticky && chmod 1777 sticky
  echo "keep me" > kept
  cp kept victim
  ln -s ../victim sticky/planted
  chown -h nobody sticky/planted
  "$norvane" encrypt -q "${K[@]}" src/small -o sticky/planted 2> err.txt
  [ $? -eq 4 ] && grep -q "refusing to follow the symbolic link .*sticky/planted.* in a sticky folder" err.txt ||
    fail "a planted link in a sticky folder: $(cat err.txt)"
  cmp -s kept victim && [ -L sticky/planted ] || fail "the planted link was followed"
  # A planted link to a folder on the way to the target, also behind a link of one's own.
  mkdir -p victim-folder && cp kept victim-folder/file
  ln -s ../victim-folder sticky/planted-folder
  chown -h nobody sticky/planted-folder
  ln -s sticky/planted-folder own-folder-link
  for target in sticky/planted-folder/file own-folder-link/file "$PWD/sticky/planted-folder/file"; do
    "$norvane" encrypt -q "${K[@]}" src/small -o "$target" 2> err.txt
    [ $? -eq 4 ] && grep -q "refusing to follow the symbolic link .*sticky/planted-folder.* in a sticky folder" err.txt ||
      fail "a planted folder link on the way to $target: $(cat err.txt)"
    cmp -s kept victim-folder/file || fail "the planted folder link was followed to $target"
  done
  # The caller's own link, and one of the folder's owner, are followed.
  ln -s ../own-target sticky/own
  "$norvane" encrypt -q "${K[@]}" src/small -o sticky/own && [ -s own-target ] ||
    fail "the caller's own link in a sticky folder"
  chown nobody sticky
  "$norvane" encrypt -q "${K[@]}" src/small -o sticky/planted && ! cmp -s kept victim ||
    fail "a link of the sticky folder's owner"
  # Not sticky, or not writable by everybody: followed whoever owns it.
  chown root sticky && chmod 0777 sticky && cp kept victim
  "$norvane" encrypt -q "${K[@]}" src/small -o sticky/planted && ! cmp -s kept victim ||
    fail "a link in a folder that is not sticky"
else
  skip "the sticky-folder link checks need root (to give a link to another user with chown -h)"
fi

# --- names of up to 255 bytes: the temporary name is shortened --------------------------------
for length in 240 250 255; do
  name=$(printf 'n%.0s' $(seq 1 "$length"))
  "$norvane" encrypt -q "${K[@]}" src/small -o "$name" || fail "a target name of $length bytes"
  "$norvane" decrypt -q "${K[@]}" --in-place "$name" || fail "--in-place on a name of $length bytes"
  [ "$(cat "$name")" = "small text" ] || fail "a name of $length bytes did not round-trip"
  echo x | "$norvane" encrypt -q "${K[@]}" -o "$name" || fail "piped input to a name of $length bytes"
  rm -f "$name"
done
# A 255-byte name of two-byte characters: cut at a character's start.
name=$(printf 'é%.0s' $(seq 1 127))x
"$norvane" encrypt -q "${K[@]}" src/small -o "$name" || fail "a name of 255 bytes in UTF-8"
rm -f "$name"
left=$(find . -name '.*norvane-*' | head -n 3)
[ -z "$left" ] || fail "temporary files left behind: $left"

finish "all tool I/O checks passed"
