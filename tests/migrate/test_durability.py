"""The archive conversion's outputs are durable before they are recorded: under strace, each
age file's temporary file is synced before it is renamed into place, the folder after it,
and the manifest after each record."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Dict, List, Tuple

import pytest

from conftest import Identity, write_key, write_legacy

_CALL = re.compile(r"^(\d+)\s+(fsync|fdatasync|rename|renameat|renameat2)\((.*)\)\s+=\s+(-?\d+)")
_FD_PATH = re.compile(r"^\d+<(.*)>$")
# A call that another process's call interrupted in the log, and its end.
_UNFINISHED = re.compile(r"^(\d+)\s+(\w+)\((.*) <unfinished \.\.\.>$")
_RESUMED = re.compile(r"^(\d+)\s+<\.\.\. (\w+) resumed>(.*)$")


def trace(command: List[str], log: Path) -> subprocess.CompletedProcess[str]:
    strace = shutil.which("strace")
    if strace is None:
        pytest.skip("strace is not installed: the order of fsync and rename is not checked")
    if subprocess.run([strace, "-qq", "-o", os.devnull, "true"]).returncode != 0:
        pytest.skip("strace cannot trace here (ptrace refused): the order is not checked")
    return subprocess.run([strace, "-f", "-y", "-qq", "-e",
                           "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", str(log),
                           *command], capture_output=True, text=True)


def calls(log: Path) -> List[Tuple[str, str, List[str]]]:
    """(pid, call, its paths) of each successful call: the synced descriptor's path, or a
    rename's source and target."""
    found = []
    started: Dict[str, str] = {}
    for line in log.read_text().splitlines():
        unfinished = _UNFINISHED.match(line)
        if unfinished:
            started[unfinished.group(1)] = f"{unfinished.group(2)}({unfinished.group(3)}"
            continue
        resumed = _RESUMED.match(line)
        if resumed and resumed.group(1) in started:
            line = f"{resumed.group(1)} {started.pop(resumed.group(1))}{resumed.group(3)}"
        match = _CALL.match(line)
        if not match or match.group(4) != "0":
            continue
        pid, name, arguments = match.group(1), match.group(2), match.group(3)
        if name.startswith("rename"):
            paths = re.findall(r'"((?:[^"\\]|\\.)*)"', arguments)[-2:]
        else:
            fd = _FD_PATH.match(arguments)
            paths = [fd.group(1)] if fd else []
        found.append((pid, name, paths))
    return found


def test_outputs_and_their_folders_are_synced_before_they_count(tmp_path: Path,
                                                                identity: Identity) -> None:
    source = tmp_path / "legacy"
    names = ["a.nv", "sub/b.nv", "sub/deeper/c.nv"]
    for index, name in enumerate(names):
        write_legacy(source / name, b"x" * (9 + index))
    target = tmp_path / "age"
    run = trace([sys.executable, "-m", "norvane.migrate", str(source), str(target),
                 "--key-file", str(write_key(tmp_path / "k")), "-r", identity.recipient,
                 "-j", "2", "-q"], tmp_path / "strace.log")
    assert run.returncode == 0, run.stderr
    seen = calls(tmp_path / "strace.log")
    renamed: Dict[str, int] = {}
    for name in names:
        output = str(target / (name + ".age"))
        at = next((i for i, (_, call, paths) in enumerate(seen)
                   if call.startswith("rename") and paths[-1:] == [output]), None)
        assert at is not None, f"{output} was not renamed into place"
        pid, _, (temporary, _) = seen[at]
        synced = {p[0] for q, call, p in seen[:at] if q == pid and call == "fsync" and p}
        assert temporary in synced, f"{temporary} was not synced before its rename"
        folder = os.path.dirname(output)
        assert any(q == pid and call == "fsync" and p == [folder] for q, call, p in seen[at:]), \
            f"{folder} was not synced after the rename of {output}"
        renamed[output] = at
    manifest = str(target / "norvane-migrate.jsonl")
    last = max(renamed.values())
    assert any(call == "fsync" and paths == [manifest] for _, call, paths in seen[last:]), \
        "the manifest was not synced after the last record"
