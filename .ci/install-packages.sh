#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when they are missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang clang-format pkg-config libgtest-dev libgmock-dev
  libbenchmark-dev libssl-dev nettle-dev libcli11-dev python3 python3-pytest python3-pip
  python3-setuptools python3-wheel "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  # A fresh machine's first download can fail on a passing network fault: three tries.
  for try in 1 2 3; do
    if apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; then
      exit 0
    fi
    [ "$try" -lt 3 ] && { echo "install failed (try $try of 3); again in 10 s" >&2; sleep 10; }
  done
  exit 1
fi
