#!/usr/bin/env bash
# The CPU-specific kernel objects (built alone with instruction-set flags: *_avx2,
# *_avx512, *_bmi, *_shani, *_ssse3, *_armv8) define no weak or unique symbols: such a symbol is an inline function or a
# template instance that other objects may define too, and the linker may then keep this
# copy, built for the extension, for the whole library, which would fault on a processor
# without it. Kernel files include no header with the library's inline functions for this.
# Usage: check_kernel_objects.sh <nm> <object>...
set -euo pipefail
nm_tool=$1
shift
status=0
checked=0
for object in "$@"; do
  case "$(basename "$object")" in
    *_avx2.cpp.o | *_avx512.cpp.o | *_bmi.cpp.o | *_shani.cpp.o | *_ssse3.cpp.o | *_armv8.cpp.o) ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  shared=$("$nm_tool" -C --defined-only "$object" | awk '$2 ~ /^[WVu]$/' || true)
  if [ -n "$shared" ]; then
    echo "$object defines symbols that other objects may share:"
    echo "$shared" | head -n 20
    status=1
  fi
done
echo "$checked kernel objects checked"
exit $status
