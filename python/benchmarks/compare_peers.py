#!/usr/bin/env python3
"""The package against Python's peers, on the CPU it names: SHA-1 against hashlib (64 bytes
in one object, 64-byte pieces on a live object, 1 MiB) and Blowfish CBC against
pycryptodome (Debian's python3-pycryptodome, imported as Cryptodome or Crypto; its rows are
skipped when it is missing) on 8 bytes with a reused object and on 1 MiB. Usage, after a
release build (which builds the package with its module under build/release/python):

    NORVANE_LIBRARY=build/release/package/libnorvane40.so PYTHONPATH=build/release/python \\
        python3 python/benchmarks/compare_peers.py [--quick]

Each figure is the median of 15 runs (--quick: 3 runs of few calls, for a smoke test), the
rows of a comparison measured in turns so that a busy machine slows both alike. It prints
the times and the ratio norvane / peer (below 1: norvane is faster); it judges nothing."""

import hashlib
import importlib
import platform
import statistics
import sys
import timeit
from typing import Any, Callable, Dict, List, Optional

import norvane

QUICK = "--quick" in sys.argv[1:]
REPEAT = 3 if QUICK else 15


def cpu_name() -> str:
    """The processor's model name, as /proc/cpuinfo gives it (else what platform knows)."""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine() or "unknown CPU"


def _peer_blowfish() -> Optional[Any]:
    for name in ("Cryptodome.Cipher.Blowfish", "Crypto.Cipher.Blowfish"):
        try:
            return importlib.import_module(name)
        except ImportError:
            continue
    return None


def medians(calls: Dict[str, Callable[[], Any]], number: int) -> Dict[str, float]:
    """Seconds per call of each: the median of REPEAT runs, the calls taken in turns."""
    timers = {name: timeit.Timer(call) for name, call in calls.items()}
    runs: Dict[str, List[float]] = {name: [] for name in calls}
    for _ in range(REPEAT):
        for name, timer in timers.items():
            runs[name].append(timer.timeit(number) / number)
    return {name: statistics.median(values) for name, values in runs.items()}


def row(what: str, times: Dict[str, float], ours: str, peer: str, unit: float,
        unit_name: str) -> str:
    return (f"{what}: {ours} {times[ours] / unit:.3f} {unit_name}, {peer} "
            f"{times[peer] / unit:.3f} {unit_name}, ratio {times[ours] / times[peer]:.2f}")


def main() -> None:
    small = 2000 if QUICK else 200000
    big = 2 if QUICK else 20
    lines = [f"CPU: {cpu_name()}; Python {platform.python_version()}; "
             f"median of {REPEAT} interleaved runs"]
    data64 = bytes(range(64))
    times = medians({"norvane": lambda: norvane.sha1(data64).digest(),
                     "hashlib": lambda: hashlib.sha1(data64).digest(),
                     "sha1_digest": lambda: norvane.sha1_digest(data64)}, small)
    lines.append(row("SHA-1 of 64 bytes, sha1(d).digest()", times, "norvane", "hashlib", 1e-6,
                     "us"))
    lines.append(f"  norvane.sha1_digest(d): {times['sha1_digest'] * 1e6:.3f} us, ratio "
                 f"{times['sha1_digest'] / times['hashlib']:.2f}")

    ours_live, theirs_live = norvane.sha1(), hashlib.sha1()
    times = medians({"norvane": lambda: ours_live.update(data64),
                     "hashlib": lambda: theirs_live.update(data64)}, small)
    lines.append(row("SHA-1 update() of 64-byte pieces on a live object", times, "norvane",
                     "hashlib", 1e-6, "us"))

    mib = bytes(1 << 20)
    times = medians({"norvane": lambda: norvane.sha1(mib).digest(),
                     "hashlib": lambda: hashlib.sha1(mib).digest()}, big)
    lines.append(row("SHA-1 of 1 MiB", times, "norvane", "hashlib", 1e-3, "ms"))

    peer = _peer_blowfish()
    key, iv, data8 = bytes(range(16)), bytes(8), bytes(8)
    component = norvane.Blowfish(key, iv)
    shaped = norvane.Blowfish.new(key, norvane.Blowfish.MODE_CBC, iv=iv)
    calls: Dict[str, Callable[[], Any]] = {
        "norvane": lambda: component.encrypt_cbc(data8),
        "Blowfish.new": lambda: shaped.encrypt(data8)}
    if peer is None:
        times = medians(calls, small)
        lines.append(f"Blowfish CBC of 8 bytes: norvane {times['norvane'] * 1e6:.3f} us, "
                     f"Blowfish.new {times['Blowfish.new'] * 1e6:.3f} us (pycryptodome not "
                     "installed: python3-pycryptodome)")
    else:
        theirs = peer.new(key, peer.MODE_CBC, iv=iv)
        calls["pycryptodome"] = lambda: theirs.encrypt(data8)
        times = medians(calls, small)
        lines.append(row("Blowfish CBC of 8 bytes, a reused object, encrypt_cbc(d)", times,
                         "norvane", "pycryptodome", 1e-6, "us"))
        lines.append(f"  Blowfish.new(...).encrypt(d): {times['Blowfish.new'] * 1e6:.3f} us, "
                     f"ratio {times['Blowfish.new'] / times['pycryptodome']:.2f}")
        times = medians({"norvane": lambda: component.encrypt_cbc(mib),
                         "pycryptodome": lambda: theirs.encrypt(mib)}, big)
        lines.append(row("Blowfish CBC of 1 MiB", times, "norvane", "pycryptodome", 1e-3,
                         "ms"))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
