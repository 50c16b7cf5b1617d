#!/usr/bin/env python3
"""The package's small calls against Python's peers: SHA-1 of 64 bytes against hashlib, and
Blowfish CBC of 8 bytes against pycryptodome (Debian's python3-pycryptodome, imported as
Cryptodome or Crypto; its rows are skipped when it is missing), with 1 MiB of each beside
them and the cost of the object's lock on a 1 MiB update. Usage, after a release build:

    NORVANE_LIBRARY=build/release/package/libnorvane40.so PYTHONPATH=python \\
        python3 python/benchmarks/compare_peers.py [--quick]

Each figure is the best of 7 runs (--quick: of 2, few calls; for a smoke test), the rows of
a comparison measured in turns so that a busy machine slows both alike. Each comparison
gives the ratio of norvane's time to the peer's (below 1: norvane is faster); the first line
names the CPU the figures were measured on."""

import ctypes
import hashlib
import sys
import timeit
from typing import Any, Callable, Dict, List, Optional

import norvane
from norvane import _lib

QUICK = "--quick" in sys.argv[1:]
REPEAT = 2 if QUICK else 7


def _peer_blowfish() -> Optional[Any]:
    for name in ("Cryptodome.Cipher.Blowfish", "Crypto.Cipher.Blowfish"):
        try:
            module = __import__(name, fromlist=["Blowfish"])
        except ImportError:
            continue
        return module
    return None


def best_of(calls: Dict[str, Callable[[], Any]], number: int) -> Dict[str, float]:
    """Seconds per call of each, the best of REPEAT runs taken in turns."""
    timers = {name: timeit.Timer(call) for name, call in calls.items()}
    best = {name: float("inf") for name in calls}
    for _ in range(REPEAT):
        for name, timer in timers.items():
            best[name] = min(best[name], timer.timeit(number) / number)
    return best


def row(what: str, ours: float, theirs: float, peer: str) -> str:
    return (f"{what}: norvane {ours * 1e6:.3f} us, {peer} {theirs * 1e6:.3f} us, "
            f"time ratio {ours / theirs:.2f}")


def cpu_model() -> str:
    """The first processor's model name, family and model from /proc/cpuinfo."""
    fields: Dict[str, str] = {}
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                if not line.strip():
                    break
                key, _, value = line.partition(":")
                fields.setdefault(key.strip(), value.strip())
    except OSError:
        return "unknown CPU"
    name = fields.get("model name", "unknown CPU")
    if "cpu family" in fields and "model" in fields:
        name += f" (family {fields['cpu family']}, model {fields['model']})"
    return name


def main() -> None:
    small = 2000 if QUICK else 200000
    lines: List[str] = [f"CPU: {cpu_model()}"]
    data64 = bytes(range(64))
    times = best_of({
        "norvane": lambda: norvane.sha1(data64).digest(),
        "hashlib": lambda: hashlib.sha1(data64).digest(),
        "one call": lambda: norvane.sha1_digest(data64),
    }, small)
    lines.append(row("SHA-1 of 64 bytes, sha1(d).digest()", times["norvane"],
                     times["hashlib"], "hashlib"))
    lines.append(f"  sha1_digest(d): {times['one call'] * 1e6:.3f} us")
    # The floor that ctypes sets: the same C call with nothing of the package around it.
    raw = _lib.for_size(64).nv_sha1_digest
    out = (ctypes.c_char * 20)()
    floor = best_of({"raw": lambda: raw(data64, 64, out)}, small)["raw"]
    lines.append(f"  the bare ctypes call of nv_sha1_digest: {floor * 1e6:.3f} us "
                 f"({floor / times['hashlib']:.2f} x hashlib)")

    mib = bytes(1 << 20)
    big = 2 if QUICK else 20
    shared = norvane.sha1()
    handle = (shared.update(b""), shared._box)[1]
    update = _lib.lib().nv_sha1_update
    times = best_of({
        "norvane": lambda: norvane.sha1(mib).digest(),
        "hashlib": lambda: hashlib.sha1(mib).digest(),
        "update": lambda: shared.update(mib),
        "bare update": lambda: update(handle.handle, mib, len(mib)),
    }, big)
    lines.append(f"SHA-1 of 1 MiB: norvane {times['norvane'] * 1e3:.3f} ms, hashlib "
                 f"{times['hashlib'] * 1e3:.3f} ms")
    lines.append(f"  Sha1.update of 1 MiB with its lock {times['update'] * 1e3:.3f} ms, the bare "
                 f"call {times['bare update'] * 1e3:.3f} ms")

    peer = _peer_blowfish()
    key, iv, data8 = bytes(range(16)), bytes(8), bytes(8)
    ours = norvane.Blowfish(key, iv)
    calls: Dict[str, Callable[[], Any]] = {"norvane": lambda: ours.encrypt_cbc(data8)}
    if peer is not None:
        theirs = peer.new(key, peer.MODE_CBC, iv=iv)
        calls["pycryptodome"] = lambda: theirs.encrypt(data8)
    times = best_of(calls, small)
    if peer is None:
        lines.append(f"Blowfish CBC of 8 bytes: norvane {times['norvane'] * 1e6:.3f} us "
                     "(pycryptodome not installed: python3-pycryptodome)")
    else:
        lines.append(row("Blowfish CBC of 8 bytes, encrypt_cbc(d)", times["norvane"],
                         times["pycryptodome"], "pycryptodome"))
        calls = {"norvane": lambda: ours.encrypt_cbc(mib),
                 "pycryptodome": lambda: theirs.encrypt(mib)}
        times = best_of(calls, big)
        lines.append(f"Blowfish CBC of 1 MiB: norvane {times['norvane'] * 1e3:.3f} ms, "
                     f"pycryptodome {times['pycryptodome'] * 1e3:.3f} ms")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
