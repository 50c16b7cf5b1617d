"""The shared table of format verdicts (tests/data/format_policy.tsv) through age.export_file,
as the archive conversion calls it: the status and message that decrypt_file gives, and for
the inputs that decipher, an age file whose plain text is the row's text."""

from __future__ import annotations

import os
from pathlib import Path
from typing import Any, List

import pytest

import norvane
from norvane import _errors, age
from conftest import Identity, age_decrypt

SOURCE = Path(os.environ.get("NORVANE_SOURCE_DIR", Path(__file__).parents[2]))


def _cases() -> List[Any]:
    rows = []
    for line in (SOURCE / "tests" / "data" / "format_policy.tsv").read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        name, key, data, status, message, text = line.split("\t")
        rows.append(pytest.param(key, b"" if data == "-" else bytes.fromhex(data), status,
                                 message, b"" if text == "-" else bytes.fromhex(text), id=name))
    return rows


@pytest.mark.parametrize("key, data, status, message, text", _cases())
def test_export_gives_the_shared_verdicts(tmp_path: Path, age_client: str, identity: Identity,
                                          key: str, data: bytes, status: str, message: str,
                                          text: bytes) -> None:
    source, target = tmp_path / "input.nv", tmp_path / "output.age"
    source.write_bytes(data)
    try:
        age.export_file(source, target, key.encode(), recipients=[identity.recipient])
    except norvane.Error as error:
        assert type(error) is _errors.BY_CODE[error.code], type(error)
        assert (error.status, str(error)) == (status, message)
        assert not target.exists()  # nothing of a refused input is kept
        return
    assert status == "NV_OK", f"exported, where the table says {status}: {message}"
    assert age_decrypt(age_client, identity, target) == text
