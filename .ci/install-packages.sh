#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when they are missing
# (and any package named on the command line). As root it runs apt-get itself; otherwise
# through sudo, and it says so first.
#   --tests   also what the rest of the release build's tests need, so that none of them is
#             skipped: groff and man-db (the man page as man shows it), Dask (the archive
#             conversion on a cluster), Free Pascal and Mono (the bindings' tests)
set -euo pipefail
packages=(cmake ninja-build g++ clang clang-format pkg-config libgtest-dev libgmock-dev
  libbenchmark-dev libssl-dev nettle-dev python3 python3-dev python3-pytest python3-mypy python3-venv python3-pip
  python3-setuptools python3-wheel openssl bsdutils util-linux age strace)
for arg in "$@"; do
  case $arg in
    --tests) packages+=(groff-base man-db python3-distributed fp-compiler mono-mcs mono-runtime) ;;
    -*) echo "install-packages.sh: unknown option $arg (known: --tests)" >&2 && exit 2 ;;
    *) packages+=("$arg") ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null; then
    echo "missing packages: ${missing[*]}; run this script as root (sudo is not installed)" >&2
    exit 1
  fi
  echo "installing through sudo (you may be asked for your password): ${missing[*]}"
  as_root=(sudo)
else
  echo "installing: ${missing[*]}"
fi
# A fresh machine's first download can fail on a passing network fault: three tries.
for try in 1 2 3; do
  if "${as_root[@]}" apt-get update -qq &&
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; then
    exit 0
  fi
  [ "$try" -lt 3 ] && { echo "install failed (try $try of 3); again in 10 s" >&2; sleep 10; }
done
exit 1
