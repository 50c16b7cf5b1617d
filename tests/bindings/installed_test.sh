#!/usr/bin/env bash
# Installs the package into a temporary prefix, checks that the bindings' sources are there
# as in the tree (and their test programs are not), then builds each binding's example from
# the installed sources against the installed library with the commands of docs/bindings.md
# and runs it.
# Usage: installed_test.sh BUILD_DIR SOURCE_DIR WORK_DIR CMAKE FPC MCS MONO
set -euo pipefail
build=$1 source=$2 work=$3 cmake=$4 fpc=$5 mcs=$6 mono=$7

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/pascal" "$work/csharp"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
shared=$prefix/share/norvane/bindings
for file in pascal/NorvaneApi.pas pascal/Norvane.pas pascal/example.pas \
  csharp/NativeMethods.cs csharp/Norvane.cs csharp/Example.cs; do
  cmp -s "$source/bindings/$file" "$shared/$file" || fail "$file is not installed as in the tree"
done
for file in pascal/norvane_pascal_test.pas csharp/NorvaneTest.cs; do
  [ ! -e "$shared/$file" ] || fail "the test program $file is installed"
done
libdir=$(dirname "$(find "$prefix" -name 'libnorvane40.so' | grep -v python | head -n 1)")
[ -f "$libdir/libnorvane40.so" ] || fail "libnorvane40.so not installed"

check_output() {  # the example's output in file $1, of the binding $2
  grep -qx "text: Meet me at the usual place at ten." "$1" || fail "$2: text not restored"
  grep -q "^short key: .*WARNING!: Zavidiz Cypher requires a key of at least six characters." "$1" ||
    fail "$2: the library's message is missing"
  grep -qx "sha1: a557be7d4b6d128ec5d352700b2dff08d6968124" "$1" || fail "$2: wrong digest"
  grep -qx "blowfish: Meet me at the usual place at ten." "$1" || fail "$2: Blowfish round trip"
}

# Pascal: docs/bindings.md's block as written, with the test's prefix for /usr/local, run by
# a user who cannot write the installed tree (root runs it as nobody), in a folder of its own.
# Nothing may be written into the installed folder.
block=$work/pascal-block.sh
awk '/^## Pascal/ { section = 1 } section && /^```sh$/ { inside = 1; next }
  inside && /^```$/ { exit } inside { print }' "$source/docs/bindings.md" |
  sed "s#/usr/local/lib#$libdir#g; s#/usr/local#$prefix#g; s#^fpc #\"\$FPC\" #" > "$block"
grep -q -- "-Fu" "$block" || fail "docs/bindings.md's Pascal block not found"
before=$(cd "$shared/pascal" && ls -A)
chmod -R a-w "$prefix"
chmod a+rx "$work" "$work/pascal"
runner=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody "$work/pascal"
  runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
(cd "$work/pascal" && "${runner[@]}" env FPC="$fpc" HOME="$work/pascal" bash -eu "$block") \
  >"$work/pascal.txt" 2>"$work/pascal.log" ||
  { cat "$work/pascal.log" "$work/pascal.txt"; chmod -R u+w "$prefix"; fail "docs/bindings.md's Pascal block failed as written"; }
chmod -R u+w "$prefix"
[ "$(cd "$shared/pascal" && ls -A)" = "$before" ] || fail "the Pascal build wrote into the installed folder"
check_output "$work/pascal.txt" Pascal

# C#: docs/bindings.md's block as written, with the test's prefix for /usr/local, in a
# folder of its own, with the found mcs and mono first on the path.
block=$work/csharp-block.sh
python3 "$source/tests/docs/doc_blocks.py" extract "$source/docs/bindings.md" bindings.installed |
  awk '/^cs=/ { take = 1 } take' | sed "s#/usr/local/lib#$libdir#g; s#/usr/local#$prefix#g" > "$block"
grep -q '^mcs ' "$block" || fail "docs/bindings.md's C# block not found"
mkdir -p "$work/csharp/bin"
ln -sf "$mcs" "$work/csharp/bin/mcs"
ln -sf "$mono" "$work/csharp/bin/mono"
(cd "$work/csharp" && PATH="$work/csharp/bin:$PATH" bash -eu "$block") >"$work/csharp.txt" 2>"$work/csharp.log" ||
  { cat "$work/csharp.log"; fail "docs/bindings.md's C# block failed as written"; }
check_output "$work/csharp.txt" C#
echo "the installed bindings build and run"
