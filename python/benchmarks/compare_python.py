#!/usr/bin/env python3
"""The Python package against the same calls from C++: a 1 MiB buffer through
Cipher.encrypt_buffer beside TZavidizCipher::CipherBuffer (bench/capi_bench.cpp), and the
fixed cost of a call from Python. Usage, after a release build:

    NORVANE_LIBRARY=build/release/package/libnorvane40.so PYTHONPATH=build/release/python \\
        python3 python/benchmarks/compare_python.py build/release/bench/capi_bench

Prints one line per measure: medians of several runs, and the ratio to C++."""

import json
import statistics
import subprocess
import sys
import time

import norvane
from norvane import _native

KEY = b"benchmark key, 24 chars."
IV = bytes([0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE])
SIZE = 1 << 20


def median_seconds(call, repeat=7, number=20):
    runs = []
    for _ in range(repeat):
        start = time.perf_counter()
        for _ in range(number):
            call()
        runs.append((time.perf_counter() - start) / number)
    return statistics.median(runs)


def cpp_results(binary):
    output = subprocess.run(
        [binary, "--benchmark_format=json", "--benchmark_repetitions=7",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    results = {}
    for row in json.loads(output)["benchmarks"]:
        if row.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[row["time_unit"]]
            results[row["run_name"]] = row["real_time"] * scale
    return results


def main():
    cpp = cpp_results(sys.argv[1])
    buffer = bytearray(SIZE)
    for mode, name in [(norvane.Mode.ECB, "1"), (norvane.Mode.CBC, "3")]:
        cipher = norvane.Cipher(mode, iv=IV)
        ours = median_seconds(lambda: cipher.encrypt_buffer(buffer, KEY))
        theirs = cpp[f"BM_CppCipherBuffer1MiB/mode:{name}"]
        capi = cpp[f"BM_CApiEncryptBuffer1MiB/mode:{name}"]
        print(f"1 MiB {mode.name}: Python {ours * 1e3:.3f} ms, C API from C++ {capi * 1e3:.3f} ms, "
              f"C++ {theirs * 1e3:.3f} ms; Python / C++ = {ours / theirs:.4f}")
    cipher = norvane.Cipher()
    handle = cipher._live()
    print(f"fixed cost of a call: the module's call alone "
          f"{median_seconds(lambda: _native.cipher_get_mode(handle), number=100000) * 1e9:.0f} ns, "
          f"Cipher.mode {median_seconds(lambda: cipher.mode, number=100000) * 1e9:.0f} ns, "
          f"norvane.sha1_digest(64 bytes) {median_seconds(lambda: norvane.sha1_digest(bytes(64)), number=100000) * 1e9:.0f} ns; "
          f"from C++: nv_cipher_get_mode {cpp['BM_CApiGetMode'] * 1e9:.1f} ns, "
          f"nv_sha1_digest(64 bytes) {cpp['BM_CApiSha1Digest64'] * 1e9:.0f} ns")


if __name__ == "__main__":
    main()
