#!/usr/bin/env bash
# The Pascal and C# bindings against the release build's libraries and tool: Debian's Free
# Pascal compiler (fp-compiler: the compiler and its run-time units, not the whole fpc suite
# with its IDE and GTK units) and Mono's C# compiler and runtime. The release build is only
# configured again (now that the compilers exist) and builds the four test programs.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash .ci/install-packages.sh fp-compiler mono-mcs mono-runtime
[ -d build/release ] || cmake --workflow --preset release
cmake --preset release -DNORVANE_REQUIRE_BINDINGS=ON > /dev/null
cmake --build --preset release
ctest --preset release -R '^bindings\.' --no-tests=error
