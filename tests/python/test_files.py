"""Whole files in the byte form, against files that the built tool writes and reads."""

import os
import textwrap

import pytest

import norvane
from conftest import run_python, run_tool

KEY = "file-key-1"
IV_HEX = "0102030405060708"
SIZES = [0, 1, 8, 13, 64 * 1024 + 5, 300 * 1024]


def _data(size):
    return bytes((i * 131 + 17) & 0xFF for i in range(size))


@pytest.fixture
def key_file(tmp_path):
    path = tmp_path / "key"
    path.write_text(KEY)
    return path


@pytest.mark.parametrize("mode", ["ecb", "cbc", "cfb", "ofb"])
@pytest.mark.parametrize("size", SIZES)
def test_same_bytes_as_the_tool(tool, tmp_path, key_file, mode, size):
    plain = tmp_path / "plain.bin"
    plain.write_bytes(_data(size))
    ours, theirs = tmp_path / "ours.nvz", tmp_path / "theirs.nvz"
    iv_args = [] if mode == "ecb" else ["--iv", IV_HEX]
    result = run_tool(tool, "encrypt", "--mode", mode, *iv_args, "--key-file", str(key_file),
                      "-q", "-o", str(theirs), str(plain))
    assert result.returncode == 0, result.stderr
    norvane.encrypt_file(plain, ours, KEY, mode=mode,
                         iv=None if mode == "ecb" else bytes.fromhex(IV_HEX))
    assert ours.read_bytes() == theirs.read_bytes()
    # Each side reads the other's file.
    back = tmp_path / "back.bin"
    norvane.decrypt_file(theirs, back, KEY)
    assert back.read_bytes() == plain.read_bytes()
    result = run_tool(tool, "decrypt", "--key-file", str(key_file), "-q", "-o",
                      str(tmp_path / "tool-back.bin"), str(ours))
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "tool-back.bin").read_bytes() == plain.read_bytes()


def test_fresh_iv_and_in_place(tmp_path):
    plain = tmp_path / "plain.bin"
    plain.write_bytes(_data(100))
    first, second = tmp_path / "1.nvz", tmp_path / "2.nvz"
    norvane.encrypt_file(plain, first, KEY)
    norvane.encrypt_file(plain, second, KEY)
    assert first.read_bytes() != second.read_bytes()  # a new IV each time
    assert first.read_bytes()[8] == norvane.Mode.CBC
    norvane.encrypt_file(plain, plain, KEY, mode="ofb")  # the target may be the source
    norvane.decrypt_file(plain, plain, KEY)
    assert plain.read_bytes() == _data(100)


def _no_temporaries(folder):
    return not [name for name in os.listdir(folder) if ".norvane-" in name]


def test_failures_leave_the_target_as_it_was(tmp_path):
    plain = tmp_path / "plain.bin"
    plain.write_bytes(_data(13))
    sealed = tmp_path / "sealed.nvz"
    norvane.encrypt_file(plain, sealed, KEY)
    target = tmp_path / "target.bin"
    target.write_bytes(b"old content")
    with pytest.raises(norvane.FormatError, match="wrong key"):
        norvane.decrypt_file(sealed, target, "another-key")
    data = sealed.read_bytes()
    cases = {
        "truncated": data[:-1],
        "lengthened": data + b"\0",
        "bad version": b"\2" + data[1:],
        "bad mode": data[:8] + b"\7" + data[9:],
        "short header": data[:5],
    }
    for name, content in cases.items():
        sealed.write_bytes(content)
        with pytest.raises(norvane.FormatError):
            norvane.decrypt_file(sealed, target, KEY)
    with pytest.raises(norvane.Error, match="at least six characters"):
        norvane.encrypt_file(plain, target, "short")
    with pytest.raises(FileNotFoundError):
        norvane.encrypt_file(tmp_path / "missing", target, KEY)
    assert target.read_bytes() == b"old content"
    assert _no_temporaries(tmp_path)


def test_a_large_file_round_trip_in_fixed_memory(tmp_path):
    """100 MiB through encrypt_file and decrypt_file in a fresh interpreter, whose peak
    resident memory must stay far below the file's size."""
    mib = int(os.environ.get("NORVANE_PYTHON_BIG_FILE_MIB", "100"))
    code = textwrap.dedent(f"""
        import hashlib, os, resource, sys
        import norvane
        folder = {str(tmp_path)!r}
        plain = os.path.join(folder, "big.bin")
        chunk = bytes(range(256)) * 4096
        digest = hashlib.sha1()
        with open(plain, "wb") as f:
            for i in range({mib}):
                piece = chunk[i % 256:] + chunk[:i % 256]
                f.write(piece)
                digest.update(piece)
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        norvane.encrypt_file(plain, plain + ".nvz", "big-file-key")
        os.unlink(plain)
        norvane.decrypt_file(plain + ".nvz", plain, "big-file-key")
        after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        check = hashlib.sha1()
        with open(plain, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                check.update(block)
        print(before, after, check.hexdigest() == digest.hexdigest(),
              os.path.getsize(plain + ".nvz"))
    """)
    result = run_python(code)
    assert result.returncode == 0, result.stderr
    before, after, same, sealed_size = result.stdout.split()
    assert same == "True"
    assert int(sealed_size) == 12 + mib * 1024 * 1024 + 8
    # ru_maxrss is in KiB on Linux; the round trip may add a few MiB, never the file.
    assert int(after) - int(before) < 16 * 1024, (before, after)


@pytest.mark.parametrize("size", [0, 5, 64 * 1024, 3 * 64 * 1024 + 13])
@pytest.mark.parametrize("mode", ["ecb", "cbc"])
def test_a_source_that_cannot_seek(tmp_path, size, mode):
    """A pipe by name: the same bytes as from the file, and no plain text left on disk."""
    import threading

    data = _data(size)
    plain = tmp_path / "plain.bin"
    plain.write_bytes(data)
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)

    def feed():
        with open(fifo, "wb") as pipe:
            pipe.write(data)

    writer = threading.Thread(target=feed)
    writer.start()
    iv = None if mode == "ecb" else bytes.fromhex(IV_HEX)
    norvane.encrypt_file(fifo, tmp_path / "from-pipe.nvz", KEY, mode=mode, iv=iv)
    writer.join()
    norvane.encrypt_file(plain, tmp_path / "from-file.nvz", KEY, mode=mode, iv=iv)
    assert (tmp_path / "from-pipe.nvz").read_bytes() == (tmp_path / "from-file.nvz").read_bytes()
    assert sorted(os.listdir(tmp_path)) == ["from-file.nvz", "from-pipe.nvz", "pipe", "plain.bin"]
