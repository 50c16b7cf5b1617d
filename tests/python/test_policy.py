"""The shared table of format verdicts (tests/data/format_policy.tsv, whose top describes
it) through the Python package: every input deciphered whole by name (decrypt_file) and in
memory (Cipher.decrypt_text) gives the status, the message and the text that the C
interface and the tool give."""

import os
from pathlib import Path

import pytest

import norvane
from norvane import _errors

SOURCE = Path(os.environ.get("NORVANE_SOURCE_DIR", Path(__file__).parents[2]))


def _cases():
    rows = []
    for line in (SOURCE / "tests" / "data" / "format_policy.tsv").read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        name, key, data, status, message, text = line.split("\t")
        rows.append(pytest.param(key, b"" if data == "-" else bytes.fromhex(data), status,
                                 message, b"" if text == "-" else bytes.fromhex(text), id=name))
    return rows


def _verdict(call):
    try:
        return "NV_OK", "-", call()
    except norvane.Error as error:
        assert type(error) is _errors.BY_CODE[error.code], type(error)
        return error.status, str(error), None


@pytest.mark.parametrize("key, data, status, message, text", _cases())
def test_the_shared_verdicts(tmp_path, key, data, status, message, text):
    source, target = tmp_path / "input", tmp_path / "output"
    source.write_bytes(data)

    def by_name():
        norvane.decrypt_file(source, target, key)
        return target.read_bytes()

    expected = (status, message, text if status == "NV_OK" else None)
    assert _verdict(by_name) == expected
    if status != "NV_OK":
        assert not target.exists()  # nothing of a refused input is kept
    assert _verdict(lambda: norvane.Cipher().decrypt_text(data, key)) == expected
