"""The age writer and export_file under misuse and failure: closing while another thread
writes, copies, closed writers, an exception inside the export's callbacks, a text shorter
than its header says, and long UTF-8 names."""

from __future__ import annotations

import copy
import hashlib
import os
import pickle
import subprocess
import threading
from pathlib import Path
from typing import Any, List

import pytest

import norvane
from norvane import age
from conftest import KEY, Identity


def _legacy(folder: Path, size: int, name: str = "legacy.nv") -> Path:
    plain, sealed = folder / "plain", folder / name
    plain.write_bytes(bytes(range(256)) * (size // 256) + bytes(size % 256))
    norvane.encrypt_file(plain, sealed, KEY)
    plain.unlink()
    return sealed


class _Blocking:
    """A sink whose writes, once armed, wait until released."""

    def __init__(self) -> None:
        self.armed = False
        self.entered = threading.Event()
        self.release = threading.Event()
        self.pieces: List[bytes] = []

    def write(self, data: Any) -> int:
        if self.armed:
            self.entered.set()
            self.release.wait(60)
        self.pieces.append(bytes(data))
        return len(data)


def test_close_waits_for_a_write_of_another_thread(identity: Identity) -> None:
    sink = _Blocking()
    writer = age.AgeWriter(sink, recipients=[identity.recipient])
    sink.armed = True
    errors: List[BaseException] = []

    def write() -> None:
        try:
            writer.write(bytes(200_000))  # more than a chunk: the sink is called inside
        except BaseException as error:  # noqa: B902 - reported below
            errors.append(error)

    writing = threading.Thread(target=write)
    writing.start()
    assert sink.entered.wait(60)
    closing = threading.Thread(target=writer.close)
    closing.start()
    closing.join(0.2)
    assert closing.is_alive(), "close() freed the writer while write() used it"
    sink.release.set()
    writing.join()
    closing.join()
    assert not errors, errors
    with pytest.raises(norvane.InvalidArgumentError, match="closed"):
        writer.write(b"more")
    with pytest.raises(norvane.InvalidArgumentError, match="closed"):
        writer.finish()


def test_a_sink_cannot_close_its_own_writer(identity: Identity) -> None:
    class Closing:
        writer: Any = None

        def write(self, data: Any) -> int:
            if self.writer is not None:
                self.writer.close()
            return len(data)

    sink = Closing()
    writer = age.AgeWriter(sink, recipients=[identity.recipient])
    sink.writer = writer
    with pytest.raises(RuntimeError, match="in a call"):
        writer.write(bytes(200_000))
    assert not writer._live().closed
    writer.close()


def test_a_writer_cannot_be_copied_or_pickled(identity: Identity) -> None:
    sink = _Blocking()
    with age.AgeWriter(sink, recipients=[identity.recipient]) as writer:
        for duplicate in (copy.copy, copy.deepcopy, pickle.dumps):
            with pytest.raises(TypeError):
                duplicate(writer)
        writer.finish()


@pytest.mark.parametrize("raised", [KeyboardInterrupt, OSError, ValueError])
def test_an_exception_in_the_export_s_callbacks_reaches_the_caller(
        tmp_path: Path, identity: Identity, monkeypatch: pytest.MonkeyPatch,
        raised: type) -> None:
    source = _legacy(tmp_path, 300_000)
    seen = []
    original = age._AgeSink.write

    def failing(self: Any, view: memoryview) -> int:
        seen.append(len(view))
        if len(seen) == 2:
            raise raised("stop")
        return original(self, view)

    monkeypatch.setattr(age._AgeSink, "write", failing)
    target = tmp_path / "out.age"
    with pytest.raises(raised):
        age.export_file(source, target, KEY, recipients=[identity.recipient])
    assert len(seen) == 2, "the export went on after the exception"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["legacy.nv"]


def test_no_target_unless_the_text_has_the_header_s_length(
        tmp_path: Path, identity: Identity, monkeypatch: pytest.MonkeyPatch) -> None:
    source = _legacy(tmp_path, 5000)
    length = age._native.text_length
    monkeypatch.setattr(age._native, "text_length", lambda first, key: length(first, key) + 1)
    with pytest.raises(age.AgeError, match="5000 bytes of text were written, not the 5001"):
        age.export_file(source, tmp_path / "out.age", KEY, recipients=[identity.recipient])
    assert sorted(p.name for p in tmp_path.iterdir()) == ["legacy.nv"]


def test_export_reports_the_key_check(tmp_path: Path, identity: Identity,
                                      age_client: str) -> None:
    for size, expect, check in [(13, False, "fill"), (16, False, "none"), (16, True, "digest")]:
        source = _legacy(tmp_path, size, f"{size}-{expect}.nv")
        text = bytes(range(256)) * (size // 256) + bytes(size % 256)
        target = tmp_path / f"{size}-{expect}.age"
        result = age.export_file(source, target, KEY, recipients=[identity.recipient],
                                 expect_sha1=hashlib.sha1(text).hexdigest() if expect else None)
        assert (result.plain_size, result.key_check) == (size, check)
        back = subprocess.run([age_client, "-d", "-i", str(identity.path), str(target)],
                              capture_output=True, check=True).stdout
        assert back == text


def test_a_long_utf8_name_gets_a_temporary_name_that_fits(tmp_path: Path,
                                                          identity: Identity) -> None:
    source = _legacy(tmp_path, 100)
    for length in (241, 245, 251):  # bytes of UTF-8, two per letter, the last one cut
        name = ("é" * 130).encode()[:length - 4].decode("utf-8", "ignore") + ".age"
        target = tmp_path / name
        age.export_file(source, target, KEY, recipients=[identity.recipient])
        assert target.exists()
        assert len(os.fsencode(name)) <= 255
