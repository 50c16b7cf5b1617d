# Sourced by the tool's test scripts: their input and the failures they count.
exec < /dev/null  # no case reads the caller's input (a terminal, an open pipe) by mistake
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
