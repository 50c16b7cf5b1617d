"""Whole files in the byte form of `norvane encrypt` (docs/norvane.md): a 12-byte header
(format version 1, the text's length, the mode, three zero bytes), the text filled with zero
bytes to whole blocks and enciphered, and in the chained modes the IV in clear behind it.

Both helpers stream through the library's stream operation in fixed memory (a window of
64 KiB in the library), write the target all or nothing (a temporary file beside it, renamed
over it only on success), and never write the plain text of an encryption to disk."""

from __future__ import annotations

import ctypes
import os
import struct
import tempfile
from typing import BinaryIO, Callable, Optional, Union

from ._buffers import BytesLike, PathLike, TextLike, path_bytes, readable
from ._errors import FormatError, InvalidArgumentError
from .cipher import Cipher, Mode, _mode_of, _StreamAdapter
from . import _lib

HEADER_SIZE = 12
#: The largest text that the byte form holds (its length field is signed 32-bit).
MAX_TEXT_SIZE = 0x7FFFFFFF


def _padded(length: int) -> int:
    return (length + 7) // 8 * 8


def _header(length: int, mode: int) -> bytes:
    return struct.pack("<iiB3x", 1, length, mode)


class _PassStream:
    """A stream of end bytes whose position moves without touching a file."""

    pos = 0
    end = 0

    def seek(self, offset: int, origin: int) -> int:
        base = (0, self.pos, self.end)[origin]
        self.pos = base + offset
        return self.pos

    def size(self) -> int:
        return self.end


class _EncryptPass(_PassStream):
    """The stream that enciphering sees: the header, then the source file's bytes filled with
    zeros to whole blocks. Reads come from the source, writes go to the target at the same
    position, so no plain text is written."""

    def __init__(self, source: BinaryIO, target: BinaryIO, length: int) -> None:
        self.source, self.target, self.length = source, target, length
        self.end = HEADER_SIZE + _padded(length)
        self.pos = HEADER_SIZE

    def read_into(self, view: memoryview) -> int:
        offset = self.pos - HEADER_SIZE
        if offset < 0:
            raise OSError("read inside the header")
        count = min(len(view), self.end - self.pos)
        got = 0
        if offset < self.length:
            self.source.seek(offset)
            want = min(count, self.length - offset)
            while got < want:
                n = self.source.readinto(view[got:want])  # type: ignore[attr-defined]
                if not n:
                    raise OSError("the source file became shorter while it was read")
                got += n
        view[got:count] = bytes(count - got)  # the zeros that fill the last block
        self.pos += count
        return count

    def write(self, view: memoryview) -> int:
        self.target.seek(self.pos)
        self.target.write(view)
        self.pos += len(view)
        self.end = max(self.end, self.pos)
        return len(view)

    def set_size(self, size: int) -> None:
        raise OSError("enciphering does not resize")


class _DecryptPass(_PassStream):
    """The stream that deciphering sees: the source file in the byte form. The deciphered
    text goes to the target without the header; the fill bytes are checked, not written."""

    def __init__(self, source: BinaryIO, target: BinaryIO, length: int, size: int) -> None:
        self.source, self.target, self.length = source, target, length
        self.end = size
        self.pos = HEADER_SIZE
        self.fill_ok = True

    def read_into(self, view: memoryview) -> int:
        self.source.seek(self.pos)
        got = 0
        count = min(len(view), max(self.end - self.pos, 0))
        while got < count:
            n = self.source.readinto(view[got:count])  # type: ignore[attr-defined]
            if not n:
                break
            got += n
        self.pos += got
        return got

    def write(self, view: memoryview) -> int:
        offset = self.pos - HEADER_SIZE
        keep = max(0, min(len(view), self.length - offset))
        if keep:
            self.target.seek(offset)
            self.target.write(view[:keep])
        fill_end = min(len(view), _padded(self.length) - offset)
        if fill_end > keep and any(view[keep:fill_end]):
            self.fill_ok = False
        self.pos += len(view)
        return len(view)

    def set_size(self, size: int) -> None:
        self.end = size  # the IV cut off behind the data
        self.pos = min(self.pos, size)


def _replace_atomically(target: PathLike, write: Callable[[BinaryIO], None]) -> None:
    """Runs write(file) on a temporary file beside target and renames it over target only
    when write returned; on any failure the temporary file is removed."""
    target_path = os.fsdecode(target)
    folder = os.path.dirname(os.path.abspath(target_path))
    name = os.path.basename(target_path)
    prefix = "." + name + ".norvane-"
    handle, temporary = tempfile.mkstemp(prefix=prefix, dir=folder)
    try:
        with os.fdopen(handle, "w+b") as file:
            write(file)
            file.flush()
            os.fsync(file.fileno())
        try:
            mode = os.stat(target_path).st_mode & 0o7777
        except FileNotFoundError:
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        os.chmod(temporary, mode)
        os.replace(temporary, target_path)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise


def _run(function_name: str, cipher: Cipher, adapter: _StreamAdapter, key: TextLike) -> None:
    key_data, key_size = readable(key, text=True)
    function = getattr(_lib.lib(), function_name)
    status = function(cipher._live(), ctypes.byref(adapter.callbacks), key_data, key_size)
    adapter.finish(status)


def encrypt_file(source: PathLike, target: PathLike, key: TextLike,
                 mode: Union[Mode, int, str] = Mode.CBC,
                 iv: Optional[BytesLike] = None) -> None:
    """Enciphers the file source into target in the byte form, as `norvane encrypt` does.
    Without iv a chained mode draws a fresh one from os.urandom (never all zero); give iv only
    to reproduce a known output. ECB uses none. target may be source (replaced atomically)."""
    path_bytes(source), path_bytes(target)
    mode_value = _mode_of(mode)
    if mode_value not in (0, 1, 2, 3):
        raise InvalidArgumentError(f"unknown cipher mode {mode!r}", -9)
    if mode_value != Mode.ECB and iv is None:
        iv = bytes(8)
        while not any(iv):
            iv = os.urandom(8)
    with open(source, "rb") as input_file:
        length = os.fstat(input_file.fileno()).st_size
        if length > MAX_TEXT_SIZE:
            raise InvalidArgumentError(
                f"a file of {length} bytes is too long for the byte form (at most "
                f"{MAX_TEXT_SIZE})", -9)
        with Cipher(mode_value, iv) as cipher:
            readable(key, text=True)  # a key of the wrong type fails before any file is created

            def write(output: BinaryIO) -> None:
                output.write(_header(length, mode_value))
                if length == 0:
                    return  # the header alone
                adapter = _StreamAdapter(_EncryptPass(input_file, output, length))
                _run("nv_cipher_encrypt_stream", cipher, adapter, key)

            _replace_atomically(target, write)


def decrypt_file(source: PathLike, target: PathLike, key: TextLike) -> None:
    """Restores the file that encrypt_file (or `norvane encrypt`) enciphered, byte for byte.
    Raises FormatError for a file that is not in the byte form, has not the size its header
    announces, or whose fill bytes do not decipher to zero (a wrong key or changed data); the
    target is then left as it was. Without fill bytes (a length that is a multiple of 8) a
    wrong key cannot be told: the format carries no integrity check."""
    path_bytes(source), path_bytes(target)
    with open(source, "rb") as input_file:
        size = os.fstat(input_file.fileno()).st_size
        header = input_file.read(HEADER_SIZE)
        if len(header) < HEADER_SIZE:
            raise FormatError("not a norvane file: shorter than its 12-byte header")
        version, length, mode = struct.unpack("<iiB3x", header)
        if version != 1:
            raise FormatError(f"not a norvane file: format version {version}")
        if mode not in (0, 1, 2, 3):
            raise FormatError(f"damaged norvane file: unknown mode {mode}")
        if length < 0:
            raise FormatError("damaged norvane file: negative length")
        expected = HEADER_SIZE
        if length:
            expected += _padded(length) + (0 if mode == Mode.ECB else 8)
        if size != expected:
            raise FormatError(
                f"truncated or damaged norvane file: {size} bytes where the header announces "
                f"{expected}")
        with Cipher(mode) as cipher:
            readable(key, text=True)

            def write(output: BinaryIO) -> None:
                if length == 0:
                    return
                stream = _DecryptPass(input_file, output, length, size)
                _run("nv_cipher_decrypt_stream", cipher, _StreamAdapter(stream), key)
                if not stream.fill_ok:
                    raise FormatError("wrong key or damaged data: the fill bytes of the last "
                                      "block did not decipher to zero")
                output.truncate(length)

            _replace_atomically(target, write)
