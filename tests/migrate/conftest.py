"""Fixtures of the archive conversion's tests: a tree of legacy files made with the package,
an age identity from age-keygen, and the age client that checks every output. ctest sets
NORVANE_LIBRARY, NORVANE_AGE_LIBRARY and PYTHONPATH (tests/python/CMakeLists.txt)."""

from __future__ import annotations

import hashlib
import os
import random
import shutil
import subprocess
from pathlib import Path
from typing import Dict, NamedTuple

import pytest

import norvane

KEY = b"migration key 2026"
MODES = [norvane.Mode.ECB, norvane.Mode.CBC, norvane.Mode.CFB, norvane.Mode.OFB]


class Identity(NamedTuple):
    path: Path
    recipient: str


class Tree(NamedTuple):
    root: Path
    plain: Dict[str, bytes]  # relative path -> plain text, for the files that convert
    bad: Dict[str, str]      # relative path -> what is wrong with it


@pytest.fixture(scope="session")
def age_client() -> str:
    path = shutil.which("age")
    if not path or not shutil.which("age-keygen"):
        pytest.skip("the age client is not installed (Debian's age)")
    return path


@pytest.fixture(scope="session")
def identity(tmp_path_factory: pytest.TempPathFactory, age_client: str) -> Identity:
    path = tmp_path_factory.mktemp("age") / "identity.txt"
    subprocess.run(["age-keygen", "-o", str(path)], check=True, capture_output=True)
    recipient = subprocess.run(["age-keygen", "-y", str(path)], check=True,
                               capture_output=True, text=True).stdout.strip()
    return Identity(path, recipient)


def make_tree(root: Path, count: int, seed: int) -> Tree:
    """count legacy files in both forms and all four modes, in nested folders, plus an empty
    text, a zero-byte file, a damaged byte form and a file that is no legacy file at all."""
    rng = random.Random(seed)
    sizes = [0, 1, 7, 8, 9, 63, 64, 65, 1000, 4096, 65535, 65536, 65537]
    plain: Dict[str, bytes] = {}
    for index in range(count):
        size = sizes[index % len(sizes)] if index < 3 * len(sizes) else rng.randrange(0, 20000)
        data = rng.randbytes(size)
        mode = MODES[index % 4]
        line = index % 3 == 2
        relative = f"d{index % 5}/sub{index % 2}/file{index:03d}.{'txt' if line else 'nv'}"
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        iv = rng.randbytes(7) + b"\x01"
        if line:
            text = norvane.Cipher(mode, iv=iv).encrypt_string(data, KEY) if data else ""
            if not text:
                continue  # an empty text has no line; the byte form below covers it
            path.write_text(text + "\n")
        else:
            source = root / ".plain"
            source.write_bytes(data)
            norvane.encrypt_file(source, path, KEY, mode=mode, iv=iv)
            source.unlink()
        plain[relative] = data
    bad: Dict[str, str] = {}
    damaged = root / "bad/damaged.nv"
    damaged.parent.mkdir(parents=True, exist_ok=True)
    source = root / ".plain"
    source.write_bytes(b"x" * 100)
    norvane.encrypt_file(source, damaged, KEY, mode=norvane.Mode.CBC, iv=b"12345678")
    source.unlink()
    damaged.write_bytes(damaged.read_bytes()[:-3])  # the IV cut short
    bad["bad/damaged.nv"] = "truncated"
    # A file of no bytes is the printable line of the empty text, as CipherString writes it.
    (root / "bad/zero.nv").write_bytes(b"")
    plain["bad/zero.nv"] = b""
    (root / "bad/notes.md").write_bytes(b"# not a legacy file at all\n" * 5)
    bad["bad/notes.md"] = "no legacy file"
    return Tree(root, plain, bad)


@pytest.fixture
def tree(tmp_path: Path) -> Tree:
    return make_tree(tmp_path / "legacy", 240, 2026)


def age_decrypt(age_client: str, identity: Identity, path: Path) -> bytes:
    return subprocess.run([age_client, "-d", "-i", str(identity.path), str(path)],
                          check=True, capture_output=True).stdout


def sha1sum(paths: Dict[str, Path]) -> Dict[str, str]:
    """SHA-1 of each file by coreutils' sha1sum (one process for all)."""
    names = list(paths)
    out = subprocess.run(["sha1sum", "--", *[str(paths[n]) for n in names]], check=True,
                         capture_output=True, text=True).stdout.splitlines()
    return {name: line.split()[0] for name, line in zip(names, out)}


def write_legacy(path: Path, data: bytes, key: bytes = KEY,
                 mode: norvane.Mode = norvane.Mode.CBC) -> None:
    """One legacy file in the byte form of data under key."""
    path.parent.mkdir(parents=True, exist_ok=True)
    plain = path.parent / ("." + path.name + ".plain")
    plain.write_bytes(data)
    norvane.encrypt_file(plain, path, key, mode=mode, iv=b"\x01\x02\x03\x04\x05\x06\x07\x08")
    plain.unlink()


def write_key(path: Path, key: bytes = KEY) -> Path:
    path.write_bytes(key + b"\n")
    path.chmod(0o600)
    return path
