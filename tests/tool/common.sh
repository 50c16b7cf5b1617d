# Sourced by the tool's test scripts: their input, the failures they count, the check for
# the tool's temporary files and the scripts' end.
exec < /dev/null  # no case reads the caller's input (a terminal, an open pipe) by mistake
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# no_leftovers AFTER: no temporary file of the tool remains under the current folder. Those
# found fail the check and are removed, so that each later check reports only its own.
no_leftovers() {
  local left
  left=$(find . -name '.*.norvane-*' | head -n 3)
  [ -z "$left" ] || { fail "temporary files left behind after $1: $left"; find . -name '.*.norvane-*' -delete; }
}

# skip REASON: a part of the script that this machine cannot run. The script still runs the
# rest, and then ends with status 77, which its test reports as skipped (SKIP_RETURN_CODE).
skipped=0
skip() {
  echo "SKIP: $*"
  skipped=$((skipped + 1))
}

# finish MESSAGE: ends the script, with status 1 when a check failed, 77 when a part was
# skipped, else saying MESSAGE.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  if [ "$skipped" -ne 0 ]; then
    echo "$1, but $skipped part(s) skipped (SKIP lines above)"
    exit 77
  fi
  echo "$1"
}
