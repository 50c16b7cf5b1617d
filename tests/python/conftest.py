"""Shared fixtures of the Python package's tests. ctest sets the environment:
NORVANE_LIBRARY (the library under test), NORVANE_LIBRARY30 (the other build),
NORVANE_CAPI_REFERENCE (the C++ library's results, written by tests/capi/capi_reference),
NORVANE_TOOL (the built command-line tool), NORVANE_SOURCE_DIR and PYTHONPATH."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Dict, List, NamedTuple

import pytest


class Case(NamedTuple):
    op: str
    mode: int
    iv: bytes
    key: bytes
    data: bytes
    result: bytes


def _hex(field: str) -> bytes:
    return b"" if field == "-" else bytes.fromhex(field)


def _read_reference() -> Dict[str, List[Case]]:
    path = os.environ.get("NORVANE_CAPI_REFERENCE")
    if not path:
        return {}
    cases: Dict[str, List[Case]] = {}
    for line in Path(path).read_text().splitlines():
        op, mode, iv, key, data, result = line.split(" ")
        cases.setdefault(op, []).append(
            Case(op, int(mode), _hex(iv), _hex(key), _hex(data), _hex(result)))
    return cases


REFERENCE = _read_reference()


def reference(op: str) -> List[Case]:
    """The C++ library's results for op; the test fails when there are none."""
    if not REFERENCE:
        pytest.fail("NORVANE_CAPI_REFERENCE names no reference file (run through ctest)")
    return REFERENCE[op]


@pytest.fixture(scope="session")
def tool() -> str:
    path = os.environ.get("NORVANE_TOOL") or shutil.which("norvane")
    if not path:
        pytest.skip("the norvane tool is not built")
    return path


def run_tool(tool: str, *args: str) -> subprocess.CompletedProcess:
    return subprocess.run([tool, *args], capture_output=True, check=False)


def run_python(code: str, env: Dict[str, str] | None = None) -> subprocess.CompletedProcess:
    """code in a fresh interpreter (for loader and memory tests)."""
    full_env = dict(os.environ)
    if env is not None:
        full_env.update(env)
        for name, value in env.items():
            if value is None:
                full_env.pop(name)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          env=full_env, check=False)
