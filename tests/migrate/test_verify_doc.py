"""docs/migration.md's "How to verify", run as written: with the right key every legacy file
ends up in removable.txt, with a wrong key the conversion fails and none does."""

from __future__ import annotations

import hashlib
import os
import re
import subprocess
import sys
import textwrap
from pathlib import Path
from typing import List

import pytest

from conftest import KEY, Identity, write_key, write_legacy

GUIDE = Path(__file__).resolve().parents[2] / "docs" / "migration.md"

# Texts with fill bytes and without; the digest list vouches for one of the latter.
TEXTS = {"a/report.nv": b"r" * 1001, "a/notes.nv": b"n" * 77, "b/table.nv": b"t" * 4096,
         "b/empty.nv": b"", "c d/one block.nv": b"o" * 8}
VOUCHED = ["b/table.nv"]


def procedure() -> List[str]:
    text = GUIDE.read_text()
    section = text.split("## How to verify", 1)[1].split("\n## ", 1)[0]
    blocks = [textwrap.dedent(b) for b in re.findall(r"```sh\n(.*?)```", section, re.S)]
    assert len(blocks) == 3, "the guide's procedure changed: update this test"
    return blocks


@pytest.mark.parametrize("key", [KEY, b"a wrong legacy key"], ids=["right key", "wrong key"])
def test_the_guides_procedure(tmp_path: Path, identity: Identity, key: bytes) -> None:
    for relative, data in TEXTS.items():
        write_legacy(tmp_path / "archive" / relative, data)
    write_key(tmp_path / "legacy.key", key)
    (tmp_path / "team.txt").write_text(identity.recipient + "\n")
    (tmp_path / "archive.key").write_bytes(identity.path.read_bytes())
    (tmp_path / "originals.sha1").write_text("".join(
        f"{hashlib.sha1(TEXTS[name]).hexdigest()}  {name}\n" for name in VOUCHED))
    shims = tmp_path / "bin"
    shims.mkdir()
    (shims / "python3").symlink_to(sys.executable)
    environment = {**os.environ, "PATH": f"{shims}{os.pathsep}{os.environ['PATH']}"}
    statuses = [subprocess.run(["bash", "-c", block], cwd=tmp_path, env=environment,
                               capture_output=True, text=True).returncode
                for block in procedure()]
    removable = (tmp_path / "removable.txt").read_text().splitlines()
    if key == KEY:
        assert statuses == [0, 0, 0]
        assert sorted(removable) == sorted(TEXTS)
    else:
        assert statuses[0] != 0
        assert removable == []
