#!/usr/bin/env python3
"""How the archive conversion (norvane.migrate) scales with local worker processes: a tree of
FILES legacy files of SIZE bytes each (CBC byte form) converted to age with 1 worker, then
with each count of WORKERS, into fresh target trees. Usage, after a release build:

    NORVANE_LIBRARY=build/release/package/libnorvane40.so \\
    NORVANE_AGE_LIBRARY=build/release/age/libnorvane_age.so PYTHONPATH=build/release/python \\
        python3 python/benchmarks/migrate_scaling.py [FILES [SIZE [WORKERS...]]]

Defaults: 500 files of 1 MiB, workers 1 2 4 8. Prints the CPU, then per worker count the
median wall time of REPEAT runs, the rate and the speed-up over one worker."""

import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import norvane
from norvane import migrate

KEY = b"benchmark key, 24 chars."
REPEAT = 3


def cpu_name() -> str:
    fields = {}
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            name, _, value = line.partition(":")
            fields.setdefault(name.strip(), value.strip())
    except OSError:
        pass
    if "model name" in fields:
        return f"{fields['model name']}, family {fields.get('cpu family', '?')}"
    return platform.processor() or "unknown CPU"


def main() -> None:
    files = int(sys.argv[1]) if len(sys.argv) > 1 else 500
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 1 << 20
    counts = [int(a) for a in sys.argv[3:]] or [1, 2, 4, 8]
    work = Path(tempfile.mkdtemp(prefix="norvane-migrate-bench-"))
    try:
        identity = work / "identity.txt"
        subprocess.run(["age-keygen", "-o", str(identity)], check=True, capture_output=True)
        recipient = subprocess.run(["age-keygen", "-y", str(identity)], check=True,
                                   capture_output=True, text=True).stdout.strip()
        source = work / "legacy"
        source.mkdir()
        plain = work / "plain"
        plain.write_bytes(os.urandom(size))
        for index in range(files):
            norvane.encrypt_file(plain, source / f"f{index:04d}.nv", KEY, mode=norvane.Mode.CBC)
        (work / "legacy.key").write_bytes(KEY)
        print(f"CPU: {cpu_name()}; {os.cpu_count()} logical CPUs; {files} files of {size} bytes")
        base = None
        for count in counts:
            times = []
            for run in range(REPEAT):
                target = work / f"age-{count}-{run}"
                started = time.perf_counter()
                # Texts of a whole number of blocks have no fill bytes to confirm the key.
                report = migrate.convert_tree(source, target, key_file=work / "legacy.key",
                                              recipients=[recipient], workers=count,
                                              allow_unchecked=size % 8 == 0)
                times.append(time.perf_counter() - started)
                assert report.failed == 0 and report.converted == files
                shutil.rmtree(target)
            seconds = statistics.median(times)
            base = base or seconds
            print(f"workers {count:2d}: {seconds:7.2f} s  {files * size / seconds / 1e6:8.1f} MB/s"
                  f"  speed-up {base / seconds:4.2f}x")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
