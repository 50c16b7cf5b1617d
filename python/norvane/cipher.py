"""The package's own cipher through its front end: modes, IV, buffers, the printable string
format, streams and files in place."""

from __future__ import annotations

import ctypes
import enum
import os
from typing import IO, Any, Optional, Union

from . import _lib
from ._buffers import BytesLike, TextLike, readable, wipe, writable
from ._errors import Error, InvalidArgumentError
from ._handle import OwnedHandle

PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class Mode(enum.IntEnum):
    """The modes of operation, with the ordinals that the formats store (ECB is 1)."""

    OFB = 0
    ECB = 1
    CFB = 2
    CBC = 3


def _mode_of(mode: Union[Mode, int, str]) -> int:
    if isinstance(mode, str):
        try:
            return int(Mode[mode.upper()])
        except KeyError:
            raise InvalidArgumentError(f"unknown cipher mode {mode!r}", -9) from None
    return int(mode)


def _path(path: PathLike) -> bytes:
    return os.fsencode(path)


class _StreamAdapter:
    """The C callbacks over a Python object with read_into/write/seek/size/set_size methods.
    An exception in a callback is kept and raised again after the call."""

    def __init__(self, target: Any) -> None:
        self.target = target
        self.error: Optional[BaseException] = None

        def read(_context: Any, buffer: int, count: int) -> int:
            try:
                view = memoryview((ctypes.c_char * count).from_address(buffer)).cast("B")
                return int(target.read_into(view))
            except BaseException as error:  # noqa: B902 - handed back after the call
                self.error = error
                return -1

        def write(_context: Any, buffer: int, count: int) -> int:
            try:
                view = memoryview((ctypes.c_char * count).from_address(buffer)).cast("B")
                return int(target.write(view))
            except BaseException as error:
                self.error = error
                return -1

        def seek(_context: Any, offset: int, origin: int) -> int:
            try:
                return int(target.seek(offset, origin))
            except BaseException as error:
                self.error = error
                return -1

        def size(_context: Any) -> int:
            try:
                return int(target.size())
            except BaseException as error:
                self.error = error
                return -1

        def set_size(_context: Any, new_size: int) -> int:
            try:
                target.set_size(new_size)
                return 0
            except BaseException as error:
                self.error = error
                return -1

        self.callbacks = _lib.StreamCallbacks(
            None, _lib.READ_FN(read), _lib.WRITE_FN(write), _lib.SEEK_FN(seek),
            _lib.SIZE_FN(size), _lib.SET_SIZE_FN(set_size))

    def finish(self, status: int) -> None:
        if self.error is not None:
            error, self.error = self.error, None
            raise error
        _lib.check(status)


class _FileObjectStream:
    """A seekable binary file object (opened for reading and writing) as a stream."""

    def __init__(self, file: IO[bytes]) -> None:
        self.file = file

    def read_into(self, view: memoryview) -> int:
        return self.file.readinto(view) or 0  # type: ignore[attr-defined]

    def write(self, view: memoryview) -> int:
        written = self.file.write(view)
        return len(view) if written is None else written

    def seek(self, offset: int, origin: int) -> int:
        return self.file.seek(offset, origin)

    def size(self) -> int:
        here = self.file.tell()
        end = self.file.seek(0, os.SEEK_END)
        self.file.seek(here)
        return end

    def set_size(self, size: int) -> None:
        self.file.truncate(size)


class Cipher(OwnedHandle):
    """The own cipher's front end (TZavidizCipher). The key (6 to 48 bytes; str is encoded as
    UTF-8) is given with every call, as the library takes it. An object serves one thread at
    a time.

    >>> c = Cipher(Mode.CBC, iv=bytes(range(1, 9)))
    >>> line = c.encrypt_string("attack at dawn", "secret-key")
    >>> Cipher().decrypt_text(line, "secret-key")
    b'attack at dawn'
    """

    _destroy = "nv_cipher_destroy"

    def __init__(self, mode: Union[Mode, int, str] = Mode.ECB,
                 iv: Optional[BytesLike] = None) -> None:
        self._handle = ctypes.c_void_p()
        _lib.check(_lib.lib().nv_cipher_create(ctypes.byref(self._handle)))
        self.mode = mode  # type: ignore[assignment]
        if iv is not None:
            self.iv = iv  # type: ignore[assignment]

    def _h(self) -> ctypes.c_void_p:
        if not self._handle:
            raise Error("the cipher is closed")
        return self._handle

    @property
    def mode(self) -> Mode:
        """The mode of the next operation; decrypt_string and decrypt_text set it from the line
        (a value outside the four modes is reported as an int)."""
        value = ctypes.c_int()
        _lib.check(_lib.lib().nv_cipher_get_mode(self._h(), ctypes.byref(value)))
        try:
            return Mode(value.value)
        except ValueError:
            return value.value  # type: ignore[return-value]

    @mode.setter
    def mode(self, mode: Union[Mode, int, str]) -> None:
        _lib.check(_lib.lib().nv_cipher_set_mode(self._h(), _mode_of(mode)))

    @property
    def iv(self) -> bytes:
        """The 8-byte IV for enciphering in CBC, CFB and OFB; all zero means "not set"."""
        out = ctypes.create_string_buffer(8)
        _lib.check(_lib.lib().nv_cipher_get_iv(self._h(), out))
        return out.raw

    @iv.setter
    def iv(self, iv: BytesLike) -> None:
        data, size = readable(iv)
        if size != 8:
            raise InvalidArgumentError("the IV must be 8 bytes", -9)
        _lib.check(_lib.lib().nv_cipher_set_iv(self._h(), data))

    # -- buffers ------------------------------------------------------------------------------

    def encrypt_buffer(self, buffer: Any, key: TextLike) -> None:
        """Enciphers a writable buffer (bytearray, memoryview, ...) in place, without a copy.
        Its size must be a multiple of 8 and at least 8; in a chained mode its last 8 bytes
        are a slot that receives the IV."""
        data, size = writable(buffer)
        self._buffer(_lib.lib().nv_cipher_encrypt_buffer, data, size, key)

    def decrypt_buffer(self, buffer: Any, key: TextLike) -> None:
        """Deciphers a writable buffer in place; in a chained mode the IV is taken from its
        last 8 bytes, which stay."""
        data, size = writable(buffer)
        self._buffer(_lib.lib().nv_cipher_decrypt_buffer, data, size, key)

    def encrypt(self, data: BytesLike, key: TextLike) -> bytes:
        """encrypt_buffer on a copy of data; returns the result."""
        work = bytearray(data)
        try:
            self.encrypt_buffer(work, key)
            return bytes(work)
        finally:
            wipe(work)

    def decrypt(self, data: BytesLike, key: TextLike) -> bytes:
        """decrypt_buffer on a copy of data; returns the result."""
        work = bytearray(data)
        try:
            self.decrypt_buffer(work, key)
            return bytes(work)
        finally:
            wipe(work)

    def _buffer(self, function: Any, data: Any, size: int, key: TextLike) -> None:
        if size > 0x7FFFFFFF:
            raise InvalidArgumentError("a buffer of the cipher holds at most 2**31 - 1 bytes", -9)
        key_data, key_size = readable(key)
        _lib.check(function(self._h(), data, size, key_data, key_size))

    # -- the printable string format -----------------------------------------------------------

    def encrypt_string(self, text: TextLike, key: TextLike) -> str:
        """The printable line of text (str is encoded as UTF-8) in the current mode; "" for an
        empty text."""
        library = _lib.lib()
        text_data, text_size = readable(text)
        key_data, key_size = readable(key)
        need = ctypes.c_size_t()
        _lib.check(library.nv_cipher_string_size(self._h(), text_size, ctypes.byref(need)))
        out = ctypes.create_string_buffer(max(need.value, 1))
        length = ctypes.c_size_t()
        _lib.check(library.nv_cipher_encrypt_string(self._h(), text_data, text_size, key_data,
                                                    key_size, out, need.value,
                                                    ctypes.byref(length)))
        return out.raw[:length.value].decode("ascii")

    def decrypt_string(self, line: TextLike, key: TextLike, filter: bool = False) -> bytes:
        """The line deciphered as DecipherString does it: the text, the zero bytes that filled
        its last block and one more zero byte. With filter, characters outside ";".."z" after
        the header's "." (line breaks, blanks) are dropped first. Sets mode from the line."""
        return self._line(_lib.lib().nv_cipher_decrypt_string, line, key, filter)

    def decrypt_text(self, line: TextLike, key: TextLike, filter: bool = False) -> bytes:
        """Exactly the text that encrypt_string was given (as bytes)."""
        return self._line(_lib.lib().nv_cipher_decrypt_text, line, key, filter)

    def _line(self, function: Any, line: TextLike, key: TextLike, filter: bool) -> bytes:
        line_data, line_size = readable(line)
        key_data, key_size = readable(key)
        # The output is never longer than the line.
        out = ctypes.create_string_buffer(max(line_size, 1))
        length = ctypes.c_size_t()
        try:
            _lib.check(function(self._h(), line_data, line_size, key_data, key_size,
                                1 if filter else 0, out, line_size, ctypes.byref(length)))
            return out.raw[:length.value]
        finally:
            wipe(out)

    # -- streams and files in place -----------------------------------------------------------

    def encrypt_stream(self, file: IO[bytes], key: TextLike) -> None:
        """Enciphers a seekable binary file object (opened for reading and writing) from its
        position to its end, in place; in a chained mode the IV is appended."""
        self._stream(_lib.lib().nv_cipher_encrypt_stream, _FileObjectStream(file), key)

    def decrypt_stream(self, file: IO[bytes], key: TextLike) -> None:
        """Deciphers a file object from its position to its end, in place; in a chained mode
        the IV is taken from the last 8 bytes and cut off."""
        self._stream(_lib.lib().nv_cipher_decrypt_stream, _FileObjectStream(file), key)

    def _stream(self, function: Any, target: Any, key: TextLike) -> None:
        adapter = _StreamAdapter(target)
        key_data, key_size = readable(key)
        status = function(self._h(), ctypes.byref(adapter.callbacks), key_data, key_size)
        adapter.finish(status)

    def encrypt_file(self, path: PathLike, key: TextLike, position: int = 0) -> None:
        """Enciphers the named file in place from byte position on (the library's own file
        stream). Not atomic: for a new file in the byte form use norvane.encrypt_file."""
        key_data, key_size = readable(key)
        _lib.check(_lib.lib().nv_cipher_encrypt_file(self._h(), _path(path), position,
                                                     key_data, key_size))

    def decrypt_file(self, path: PathLike, key: TextLike, position: int = 0) -> None:
        """Deciphers the named file in place from byte position on."""
        key_data, key_size = readable(key)
        _lib.check(_lib.lib().nv_cipher_decrypt_file(self._h(), _path(path), position,
                                                     key_data, key_size))
