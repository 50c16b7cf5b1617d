"""Arguments that the C interface cannot take as they are: integers beyond their C types,
file names with a zero byte, objects of the wrong type, a library that is not norvane. Each
must be refused, never cut down to something else."""

import ctypes.util
import errno
import mmap
import os

import pytest

import norvane
from conftest import run_python

KEY = "secret-key"
IV = bytes(range(1, 9))


def test_integers_beyond_their_c_types():
    cipher = norvane.Cipher()
    for mode in [2**32 + 3, -(2**31) - 1, 2**64, 4, -1]:
        with pytest.raises(norvane.InvalidArgumentError):
            norvane.Cipher(mode)
        with pytest.raises(norvane.InvalidArgumentError):
            cipher.mode = mode
        with pytest.raises(norvane.InvalidArgumentError):
            norvane.encrypt_file(__file__, "never-written", KEY, mode=mode)
    assert cipher.mode is norvane.Mode.ECB
    for row, col in [(2**32, 0), (0, 2**32 + 1), (-1, 0), (256, 0)]:
        with pytest.raises(norvane.InvalidArgumentError):
            norvane.table_cell(row, col)
    with pytest.raises(TypeError):
        norvane.table_cell(1.5, 0)
    with pytest.raises(TypeError):
        norvane.Cipher(1.0)


def test_a_position_beyond_int64_is_refused(tmp_path):
    path = tmp_path / "data.bin"
    path.write_bytes(bytes(16))
    cipher = norvane.Cipher()
    for position in [2**64, 2**63, -(2**63) - 1, 17, -1]:
        with pytest.raises(norvane.InvalidArgumentError):
            cipher.encrypt_file(path, KEY, position=position)
    assert path.read_bytes() == bytes(16)


def test_a_blowfish_key_whose_bit_count_does_not_fit():
    # 2**29 + 7 bytes are 2**32 + 56 bits, which a 32-bit count would read as a 7-byte key.
    # An anonymous mapping of that size costs no memory until it is touched.
    with mmap.mmap(-1, 2**29 + 7) as key:
        with pytest.raises(OverflowError):
            norvane.Blowfish(key)


def test_file_names_with_a_zero_byte(tmp_path):
    victim = tmp_path / "a"
    victim.write_bytes(bytes(16))
    name = str(victim) + "\0.bak"
    cipher = norvane.Cipher()
    calls = [lambda: cipher.encrypt_file(name, KEY), lambda: cipher.decrypt_file(name, KEY),
             lambda: norvane.encrypt_file(victim, name, KEY),
             lambda: norvane.encrypt_file(name, victim, KEY),
             lambda: norvane.decrypt_file(name, victim, KEY),
             lambda: norvane.save_table(name), lambda: cipher.encrypt_file(os.fsencode(name), KEY)]
    for call in calls:
        with pytest.raises(ValueError, match="null byte"):
            call()
    assert victim.read_bytes() == bytes(16)
    assert os.listdir(tmp_path) == ["a"]


WRONG = [None, 0, 8, False, [], 0.0, object()]


@pytest.mark.parametrize("value", WRONG, ids=repr)
def test_objects_that_are_not_buffers(value):
    calls = [norvane.sha1, lambda v: norvane.sha1().update(v), norvane.sha1_digest,
             lambda v: norvane.new("sha1", v), lambda v: norvane.Cipher().encrypt(v, KEY),
             lambda v: norvane.Cipher().encrypt(bytes(8), v),
             lambda v: norvane.Cipher().encrypt_string(v, KEY),
             lambda v: norvane.Cipher().decrypt_text(v, KEY), norvane.Blowfish,
             lambda v: norvane.Blowfish(bytes(16)).encrypt_cbc(v),
             lambda v: norvane.Cipher().encrypt_buffer(v, KEY)]
    for call in calls:
        with pytest.raises(TypeError):
            call(value)


def test_str_where_only_bytes_are_data():
    with pytest.raises(TypeError):
        norvane.Cipher().encrypt("sixteen letters!", KEY)
    with pytest.raises(TypeError):
        norvane.Blowfish(bytes(16)).encrypt_ecb("eight ch")
    # str stays accepted where the docs say so: keys, texts, lines, hashed data.
    assert norvane.sha1("abc").hexdigest() == norvane.sha1(b"abc").hexdigest()
    assert norvane.Blowfish("key").encrypt_ecb(bytes(8)) == \
        norvane.Blowfish(b"key").encrypt_ecb(bytes(8))


def test_a_library_that_is_not_norvane():
    other = ctypes.util.find_library("z") or ctypes.util.find_library("m")
    if other is None:
        pytest.skip("no system library to load instead")
    result = run_python("import norvane\ntry:\n norvane.sha1_digest(b'')\n"
                        "except norvane.LibraryNotFoundError as e:\n print('ERR', e)",
                        {"NORVANE_LIBRARY": other})
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("ERR") and other in result.stdout
    assert "has no symbol nv_" in result.stdout


def test_the_chain_of_blowfish_serves_one_direction_until_reset():
    bf = norvane.Blowfish(bytes(16), IV)
    sealed = bf.encrypt_cbc(b"sixteen bytes..!")
    for call in (bf.decrypt_cbc, bf.decrypt_cfb8):
        with pytest.raises(norvane.InvalidArgumentError, match="reset"):
            call(sealed)
    bf.encrypt_cfb8(b"the same direction goes on")
    assert bf.decrypt_ecb(bf.encrypt_ecb(bytes(8))) == bytes(8)  # ECB has no chain
    bf.reset()
    assert bf.decrypt_cbc(sealed) == b"sixteen bytes..!"
    with pytest.raises(norvane.InvalidArgumentError):
        bf.encrypt_cbc(sealed)
    fresh = norvane.Blowfish(bytes(16), IV)
    assert fresh.decrypt_cbc(sealed) == b"sixteen bytes..!"  # a new object: any direction


def test_errors_in_the_shape_python_expects(tmp_path):
    with pytest.raises(ValueError, match="at least six"):
        norvane.Cipher().encrypt(bytes(8), "short")
    with pytest.raises(ValueError):
        norvane.Blowfish(bytes(57))
    missing = tmp_path / "missing.bin"
    with pytest.raises(FileNotFoundError) as raised:
        norvane.Cipher().encrypt_file(missing, KEY)
    error = raised.value
    assert isinstance(error, norvane.FOpenError) and isinstance(error, OSError)
    assert error.errno == errno.ENOENT and error.filename == str(missing)
    assert str(error).startswith("Cannot open file")  # the library's message
    assert (error.code, error.status) == (-6, "NV_E_FOPEN")
    with pytest.raises(norvane.FOpenError) as raised:
        norvane.Cipher().encrypt_file(tmp_path, KEY)  # a folder
    assert raised.value.errno == errno.EISDIR


def test_read_only_buffers_are_read_in_place(tmp_path):
    """A read-only mmap and a slice of bytes go to the library as they are: hashing and
    enciphering them allocates nothing of their size but the result."""
    import tracemalloc

    path = tmp_path / "data"
    path.write_bytes(os.urandom(16 << 20))
    data = bytes(16 << 20)
    with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        view = memoryview(mapped)[1:]
        tracemalloc.start()
        try:
            norvane.sha1(mapped).digest()
            norvane.sha1_digest(view)
            norvane.sha1(memoryview(data)[1:]).update(view)
            norvane.Blowfish(bytes(16), bytes(8)).encrypt_cfb8(view[:4 << 20])
            peak = tracemalloc.get_traced_memory()[1]
        finally:
            tracemalloc.stop()
            view.release()
    assert peak < (4 << 20) + (1 << 20), peak  # the 4 MiB result, no copy of 16 MiB
