"""What decrypt_file tells and what the file calls leave: the key check, an expected SHA-1,
pipes as sources, the errors of files that cannot be opened, and an interruption."""

import errno
import hashlib
import os
import signal
import stat
import textwrap
import threading

import pytest

import norvane
from conftest import run_python

KEY = "file-key-1"


@pytest.mark.parametrize("size, expect, check", [
    (13, None, "fill"),      # the fill confirmed the key
    (16, None, "none"),      # a multiple of 8: nothing did
    (16, "sha1", "digest"),  # the expected digest did
    (0, None, "none"),
])
def test_decrypt_file_says_what_confirmed_the_key(tmp_path, size, expect, check):
    plain, sealed, back = tmp_path / "p", tmp_path / "p.nvz", tmp_path / "back"
    data = os.urandom(size)
    plain.write_bytes(data)
    norvane.encrypt_file(plain, sealed, KEY)
    digest = hashlib.sha1(data).hexdigest() if expect else None
    result = norvane.decrypt_file(sealed, back, KEY, expect_sha1=digest)
    assert result == norvane.DecryptResult(size=size, key_check=check)
    assert back.read_bytes() == data
    with pytest.raises(dataclasses_frozen()):
        result.size = 1  # type: ignore[misc]


def dataclasses_frozen():
    import dataclasses

    return dataclasses.FrozenInstanceError


def test_a_wrong_digest_keeps_the_target(tmp_path):
    plain, sealed, back = tmp_path / "p", tmp_path / "p.nvz", tmp_path / "back"
    plain.write_bytes(bytes(16))
    norvane.encrypt_file(plain, sealed, KEY)
    back.write_bytes(b"precious")
    with pytest.raises(norvane.DigestMismatchError):
        norvane.decrypt_file(sealed, back, "a-wrong-key", expect_sha1="00" * 20)
    assert back.read_bytes() == b"precious"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["back", "p", "p.nvz"]
    for bad in ("", "abc", "zz" * 20, b"short"):
        with pytest.raises(ValueError):
            norvane.decrypt_file(sealed, back, KEY, expect_sha1=bad)


def test_decrypt_file_reads_a_pipe(tmp_path):
    plain, sealed, back = tmp_path / "p", tmp_path / "p.nvz", tmp_path / "back"
    data = os.urandom(100_003)
    plain.write_bytes(data)
    norvane.encrypt_file(plain, sealed, KEY)
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)

    def feed():
        with open(fifo, "wb") as out:
            out.write(sealed.read_bytes())

    writer = threading.Thread(target=feed)
    writer.start()
    try:
        result = norvane.decrypt_file(fifo, back, KEY)
    finally:
        writer.join()
    assert result.size == len(data) and back.read_bytes() == data


@pytest.mark.skipif(os.geteuid() == 0, reason="root may open any file")
def test_a_file_that_cannot_be_read_is_a_permission_error(tmp_path):
    locked = tmp_path / "locked"
    locked.write_bytes(bytes(8))
    locked.chmod(0)
    for call in (lambda: norvane.Cipher().encrypt_file(str(locked), KEY),
                 lambda: norvane.encrypt_file(str(locked), tmp_path / "t", KEY)):
        with pytest.raises(PermissionError) as caught:
            call()
        assert caught.value.errno == errno.EACCES and caught.value.filename == str(locked)


def test_the_errors_of_files_that_cannot_be_opened(tmp_path):
    missing = str(tmp_path / "missing")
    cases = [
        (lambda: norvane.Cipher().encrypt_file(missing, KEY), FileNotFoundError,
         errno.ENOENT, missing),
        (lambda: norvane.Cipher().encrypt_file(str(tmp_path), KEY), IsADirectoryError,
         errno.EISDIR, str(tmp_path)),
        (lambda: norvane.encrypt_file(missing, tmp_path / "t", KEY), FileNotFoundError,
         errno.ENOENT, missing),
        # The target's folder is missing: the name given, not a temporary one.
        (lambda: norvane.encrypt_file(__file__, missing + "/t", KEY), FileNotFoundError,
         errno.ENOENT, missing + "/t"),
    ]
    for call, kind, number, name in cases:
        with pytest.raises(kind) as caught:
            call()
        assert caught.value.errno == number and caught.value.filename == name
    with pytest.raises(norvane.FOpenError) as caught:
        norvane.Cipher().encrypt_file(missing, KEY)
    assert isinstance(caught.value.filename, str)
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(norvane.FOpenError, match="pipe"):
        norvane.Cipher().encrypt_file(str(fifo), KEY)


def test_ctrl_c_during_encrypt_file_raises_and_leaves_no_target(tmp_path):
    """SIGINT while a large encrypt_file runs (the lock released): KeyboardInterrupt from the
    call before it has written the whole output, and neither the target nor a temporary file
    left."""
    source = tmp_path / "big"
    with open(source, "wb") as big:
        big.truncate(1 << 30)  # sparse: costs no disk to read
    code = textwrap.dedent(f"""
        import os, signal, threading, time
        import norvane
        folder = {str(tmp_path)!r}
        def interrupt():
            while not any(n.startswith(".t.norvane-") and os.path.getsize(os.path.join(folder, n))
                          for n in os.listdir(folder)):
                time.sleep(0.001)
            os.kill(os.getpid(), signal.SIGINT)
        threading.Thread(target=interrupt, daemon=True).start()
        unlink, removed = os.unlink, []
        def recording_unlink(path, *args, **kwargs):
            removed.append(os.path.getsize(path))
            unlink(path, *args, **kwargs)
        os.unlink = recording_unlink
        try:
            norvane.encrypt_file(os.path.join(folder, "big"), os.path.join(folder, "t"), "k" * 8)
            print("finished")
        except KeyboardInterrupt:
            print("interrupted", *removed)
    """)
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    words = result.stdout.split()
    assert words[0] == "interrupted" and len(words) == 2, result.stdout
    assert int(words[1]) < 1 << 30, "the call went on to the end after the signal"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["big"]


def test_a_stream_callback_s_keyboard_interrupt_reaches_the_caller():
    import io

    class Interrupted(io.BytesIO):
        def readinto(self, view):
            raise KeyboardInterrupt

    stream = Interrupted(bytes(64))
    with pytest.raises(KeyboardInterrupt):
        norvane.Cipher().encrypt_stream(stream, KEY)
    assert stream.getvalue() == bytes(64)
