"""The own cipher's behaviour beyond the reference results: modes, IV, sizes, errors, streams."""

import io

import pytest

import norvane
from norvane import Mode

KEY = "secret-key"
IV = bytes(range(1, 9))


def test_defaults_and_properties():
    cipher = norvane.Cipher()
    assert cipher.mode is Mode.ECB
    assert cipher.iv == bytes(8)
    cipher.mode = "cbc"
    cipher.iv = IV
    assert (cipher.mode, cipher.iv) == (Mode.CBC, IV)
    with pytest.raises(norvane.InvalidArgumentError):
        cipher.mode = 4
    with pytest.raises(norvane.InvalidArgumentError):
        cipher.mode = "xts"
    with pytest.raises(norvane.InvalidArgumentError):
        cipher.iv = b"short"


@pytest.mark.parametrize("mode", list(Mode))
def test_round_trips(mode):
    cipher = norvane.Cipher(mode, iv=IV)
    data = bytes(range(64)) + (b"" if mode is Mode.ECB else bytes(8))
    sealed = cipher.encrypt(data, KEY)
    assert sealed != data
    assert cipher.decrypt(sealed, KEY)[:64] == data[:64]
    # The empty text gives the empty line, which has no header to read back.
    assert cipher.encrypt_string("", KEY) == ""
    for text in ["x", "attack at dawn", "ü" * 100, b"\x00 bytes \x00"]:
        line = cipher.encrypt_string(text, KEY)
        expected = text.encode("utf-8") if isinstance(text, str) else text
        assert norvane.Cipher().decrypt_text(line, KEY) == expected


def test_in_place_without_copies():
    buffer = bytearray(bytes(range(32)))
    view = memoryview(buffer)
    cipher = norvane.Cipher(Mode.CBC, iv=IV)
    cipher.encrypt_buffer(view[8:], KEY)
    assert bytes(buffer[:8]) == bytes(range(8))
    assert buffer[24:] == IV  # the slot behind the data holds the IV
    cipher.decrypt_buffer(buffer[8:], KEY)  # a copy: the buffer stays enciphered
    assert buffer[24:] == IV and buffer[8:16] != bytes(range(8, 16))
    cipher.decrypt_buffer(view[8:], KEY)
    assert bytes(buffer[8:24]) == bytes(range(8, 24))
    with pytest.raises(TypeError):
        cipher.encrypt_buffer(b"read-only bytes!", KEY)


def test_result_errors():
    cipher = norvane.Cipher()
    for size, kind in [(0, norvane.MinSizeError), (7, norvane.MinSizeError),
                       (12, norvane.ModSizeError)]:
        data = bytearray(size)
        with pytest.raises(kind):
            cipher.encrypt_buffer(data, "no")  # the size is checked before the key
        assert data == bytearray(size)
    with pytest.raises(norvane.Error, match="at least six characters"):
        cipher.encrypt(bytes(8), "short")
    cipher = norvane.Cipher(Mode.CBC)  # no IV set
    data = bytearray(16)
    with pytest.raises(norvane.CipherFailure):
        cipher.encrypt_buffer(data, KEY)
    assert data == bytearray(16)
    with pytest.raises(norvane.Error):
        cipher.encrypt_string("text", KEY)
    assert issubclass(norvane.MinSizeError, ValueError)
    assert issubclass(norvane.FOpenError, norvane.StreamError)
    assert issubclass(norvane.StreamError, OSError)


def test_damaged_lines():
    line = norvane.Cipher(Mode.ECB).encrypt_string("hello", KEY)
    # decrypt_string keeps DecipherString's checks and messages.
    with pytest.raises(norvane.Error, match=r"'\.' not found"):
        norvane.Cipher().decrypt_string("no header", KEY)
    with pytest.raises(norvane.ConvertError):
        norvane.Cipher().decrypt_string(line.replace(",1,1,", ",1,x,"), KEY)
    # decrypt_text reads through the codec: one error class per check.
    with pytest.raises(norvane.FormatUnknownError):
        norvane.Cipher().decrypt_text("no header", KEY)
    with pytest.raises(norvane.FormatLineHeaderError):
        norvane.Cipher().decrypt_text("EHeader: no numbers.", KEY)
    with pytest.raises(norvane.FormatLineHeaderError):
        norvane.Cipher().decrypt_text(line.replace(",1,1,", ",1,x,"), KEY)
    with pytest.raises(norvane.FormatTruncatedError):
        norvane.Cipher().decrypt_text(line[:-8], KEY)
    # A line broken over lines reads as it is.
    broken = line[:30] + "\n" + line[30:]
    assert norvane.Cipher().decrypt_text(broken, KEY) == b"hello"
    assert norvane.Cipher().decrypt_text(broken, KEY, filter=True) == b"hello"
    # The empty line is the empty text, both ways.
    assert norvane.Cipher().decrypt_text(norvane.Cipher().encrypt_string(b"", KEY), KEY) == b""


class FailingFile(io.BytesIO):
    def __init__(self, data, fail):
        super().__init__(data)
        self.fail = fail

    def write(self, data):
        if self.fail == "write":
            raise PermissionError("disk says no")
        return super().write(data)

    def readinto(self, view):
        if self.fail == "read":
            raise OSError("gone")
        return super().readinto(view)


def test_stream_errors_are_raised_again():
    cipher = norvane.Cipher(Mode.CBC, iv=IV)
    with pytest.raises(PermissionError, match="disk says no"):
        cipher.encrypt_stream(FailingFile(bytes(64), "write"), KEY)
    with pytest.raises(OSError, match="gone"):
        cipher.encrypt_stream(FailingFile(bytes(64), "read"), KEY)
    stream = io.BytesIO(bytes(64))
    cipher.encrypt_stream(stream, KEY)
    assert len(stream.getvalue()) == 72 and stream.getvalue()[64:] == IV
    stream.seek(0)
    cipher.decrypt_stream(stream, KEY)
    assert stream.getvalue() == bytes(64)


def test_files_in_place_errors(tmp_path):
    cipher = norvane.Cipher()
    with pytest.raises(norvane.FOpenError, match="Cannot open file"):
        cipher.encrypt_file(tmp_path / "missing.bin", KEY)
    path = tmp_path / "data.bin"
    path.write_bytes(bytes(16))
    with pytest.raises(norvane.InvalidArgumentError):
        cipher.encrypt_file(path, KEY, position=17)
    cipher.encrypt_file(path, KEY)
    assert path.read_bytes() == cipher.encrypt(bytes(16), KEY)


def test_identity_and_table(tmp_path):
    assert norvane.library_name() == "norvane40"
    assert norvane.host_version() == 4
    assert norvane.package_version() == norvane.__version__
    target = tmp_path / "table.bin"
    norvane.save_table(target)
    data = target.read_bytes()
    assert len(data) == 131088
    cells = [int.from_bytes(data[16 + 2 * i:18 + 2 * i], "little") for i in range(65536)]
    assert int.from_bytes(data[:4], "little") == sum(cells) & 0xFFFFFFFF
    assert norvane.table_cell(18, 52) == cells[18 * 256 + 52]
    with pytest.raises(norvane.InvalidArgumentError):
        norvane.table_cell(256, 0)
    with pytest.raises(norvane.FileError):
        norvane.save_table(tmp_path)
