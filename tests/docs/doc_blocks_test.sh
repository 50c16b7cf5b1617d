#!/usr/bin/env bash
# Blocks of the README and the manual as a new user runs them, each in a fresh folder.
#   readme_install: the README's Install block, with the test's prefix for /usr/local; sudo runs the command
#            itself, and the lines that install packages and build are the build under test
#            (its folder is this folder's build/release), so they do nothing again. Then the
#            tool, its man page and `import norvane` must work from the prefix.
#   readme_use: the README's Use block and the tool's other examples, with the built tool on
#            the path, a report.pdf, a note.md, a photos folder and an age identity me.key;
#            the key that the tool would ask for at a terminal comes from NORVANE_KEY.
#   manual_examples: the manual's EXAMPLES, the same way, with the files they name and my.key.
# Usage: doc_blocks_test.sh PART SOURCE_DIR BUILD_DIR WORK_DIR TOOL_DIR
set -uo pipefail
part=$1 source=$2 build=$3 work=$4 tool_dir=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$source/tests/tool/common.sh"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
doc=$source/README.md
[ "$part" = manual_examples ] && doc=$source/docs/norvane.md
python3 "$here/doc_blocks.py" extract "$doc" "docs.$part" > block.sh ||
  { echo "FAIL: no block for $part"; exit 1; }

case $part in
  readme_install)
    prefix=$work/prefix
    mkdir -p build
    ln -s "$build" build/release
    sed -i "s#/usr/local#$prefix#g" block.sh
    # The stand-ins: sudo runs its command; ldconfig of a prefix under the build folder is
    # a root's business and stays out; the package installer and the build are done.
    cat > stand-ins.sh <<'STAND'
sudo() { "$@"; }
ldconfig() { :; }
bash() { [ "$1" = .ci/install-packages.sh ] && return 0; command bash "$@"; }
cmake() { case $1 in --preset | --build) return 0 ;; esac; command cmake "$@"; }
STAND
    (set -e && source stand-ins.sh && source block.sh && env > env.txt) > block.log 2>&1 ||
      { cat block.log; fail "the README's Install block as written"; }
    [ -x "$prefix/bin/norvane" ] || fail "no norvane under the prefix"
    "$prefix/bin/norvane" --version > version.txt || fail "the installed norvane does not start"
    [ -f "$prefix/share/man/man1/norvane.1" ] || fail "no man page under the prefix"
    # The PYTHONPATH that the block exported makes the system's interpreter find the package.
    pythonpath=$(sed -n 's/^PYTHONPATH=//p' env.txt)
    [ -n "$pythonpath" ] || fail "the Install block exports no PYTHONPATH"
    (cd / && env -u NORVANE_LIBRARY PYTHONPATH="$pythonpath" /usr/bin/python3 -c \
      'import norvane; print(norvane.package_version(), norvane.sha1(b"abc").hexdigest())') \
      > python.txt 2>&1 || fail "import norvane with the README's PYTHONPATH: $(cat python.txt)"
    grep -q 'a9993e364706816aba3e25717850c26c9cd0d89d' python.txt || fail "python: $(cat python.txt)"
    ;;
  readme_use)
    command -v age-keygen > /dev/null || { echo "SKIP: age-keygen is not installed (Debian: age)"; exit 77; }
    head -c 300000 /dev/urandom > report.pdf
    printf '# Notes\nMeet me at the usual place at ten.\n' > note.md
    mkdir photos && head -c 70000 /dev/urandom > photos/one.jpg
    age-keygen -o me.key 2> /dev/null || fail "age-keygen"
    cp report.pdf report.pdf.orig
    # my.key is what the block's first line writes; the prompt's key is the same one.
    (PATH="$tool_dir:$PATH" && export NORVANE_KEY=prompted-key-of-the-test &&
      bash -euo pipefail block.sh) > block.log 2>&1 ||
      { cat block.log; fail "the README's Use blocks as written"; }
    cmp -s report.pdf report.pdf.orig || fail "report.pdf did not come back"
    age -d -i me.key report.pdf.age | cmp -s - report.pdf.orig || fail "report.pdf.age is not report.pdf"
    grep -q ': OK$' block.log || fail "sha1 --check printed no OK: $(cat block.log)"
    [ -s note.txt ] && [ -s photos.tar.nv ] || fail "note.txt or photos.tar.nv missing"
    ;;
  manual_examples)
    command -v age-keygen > /dev/null || { echo "SKIP: age-keygen is not installed (Debian: age)"; exit 77; }
    printf 'a key file of the manual\n' > my.key
    head -c 300000 /dev/urandom > report.pdf
    cp report.pdf report.pdf.orig
    printf 'Notes of the day.\n' > notes.txt
    mkdir photos && head -c 70000 /dev/urandom > photos/one.jpg
    head -c 100000 /dev/urandom > disc.iso
    head -c 4096 /dev/urandom > data.bin
    (PATH="$tool_dir:$PATH" && export NORVANE_KEY="a key file of the manual" &&
      bash -euo pipefail block.sh) > block.log 2>&1 ||
      { cat block.log; fail "the manual's EXAMPLES as written"; }
    cmp -s report.pdf report.pdf.orig || fail "report.pdf did not come back through age"
    grep -qx 'Notes of the day.' block.log || fail "notes.line did not decipher: $(cat block.log)"
    grep -qx 'disc.iso: OK' block.log || fail "sha1 --check: $(cat block.log)"
    [ -s photos.tar.nv ] && [ -s data.bf ] && [ -s table.bin ] || fail "an output of the examples is missing"
    ;;
  *) echo "doc_blocks_test.sh: unknown part $part" >&2 && exit 2 ;;
esac
finish "the $part blocks ran as written"
