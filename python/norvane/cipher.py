"""The package's own cipher through its front end: modes, IV, buffers, the printable string
format, streams and files in place."""

from __future__ import annotations

import enum
import os
import threading
from typing import IO, Any, Callable, Generic, Optional, TypeVar, Union, overload

from . import _native
from ._buffers import INT32_MAX, INT64_MAX, INT64_MIN, Buffer, PathLike, TextLike, \
    WritableBuffer, integer, path_bytes
from ._errors import Error, InvalidArgumentError
from ._handle import OwnedHandle

INT_MIN, INT_MAX = -(1 << 31), INT32_MAX


class Mode(enum.IntEnum):
    """The modes of operation, with the ordinals that the formats store (ECB is 1)."""

    OFB = 0
    ECB = 1
    CFB = 2
    CBC = 3


def _mode_of(mode: Union[Mode, int, str]) -> int:
    """A mode as the int the C interface takes: a Mode, an int that fits a C int, or a name
    in any case ("cbc"). Whether the library knows it, the library says."""
    if isinstance(mode, str):
        name = mode.lower().encode("utf-8", "replace")
        if b"\0" in name:
            raise InvalidArgumentError(f"unknown cipher mode {mode!r}")
        return int(_native.mode_from_name(name))
    return integer(mode, INT_MIN, INT_MAX, "the mode", InvalidArgumentError)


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


_Get = TypeVar("_Get")
_Set = TypeVar("_Set")


class _Property(Generic[_Get, _Set]):
    """A property whose setter takes more types than its getter gives (mode is read as a
    Mode and may be set by name), in a form that type checkers follow."""

    def __init__(self, get: Callable[[Any], _Get], set: Callable[[Any, _Set], None],
                 doc: str) -> None:
        self._get, self._set, self.__doc__ = get, set, doc

    @overload
    def __get__(self, obj: None, owner: Any) -> _Property[_Get, _Set]: ...

    @overload
    def __get__(self, obj: object, owner: Any) -> _Get: ...

    def __get__(self, obj: Optional[object], owner: Any) -> Any:
        return self if obj is None else self._get(obj)

    def __set__(self, obj: object, value: _Set) -> None:
        self._set(obj, value)


class Cipher(OwnedHandle):
    """The own cipher's front end (TZavidizCipher). The key (6 to 48 bytes; str is encoded as
    UTF-8) is given with every call, as the library takes it. An object may be shared by
    threads (each call holds its lock); it cannot be copied or pickled.

    >>> c = Cipher(Mode.CBC, iv=bytes(range(1, 9)))
    >>> line = c.encrypt_string("attack at dawn", "secret-key")
    >>> Cipher().decrypt_text(line, "secret-key")
    b'attack at dawn'
    """

    def __init__(self, mode: Union[Mode, int, str] = Mode.ECB,
                 iv: Optional[Buffer] = None) -> None:
        # Re-entrant, so that a stream callback calling this object is refused, not deadlocked.
        self._lock = threading.RLock()
        self._streaming = False
        mode_value = _mode_of(mode)
        self._open(_native.cipher_create)
        self.mode = mode_value
        if iv is not None:
            self.iv = iv

    def _call(self, function: Callable[..., Any], *args: Any) -> Any:
        """function(handle, *args) under the lock."""
        with self._lock:
            return function(self._h(), *args)

    def _h(self) -> _native.Handle:
        """The handle (lock held): closed, or busy in a stream call on this thread, raise."""
        if self._streaming:
            raise Error("the cipher is in a stream call: its callbacks may not use it")
        return self._live()

    def close(self) -> None:
        """Frees the library's object, wiping its state; later calls raise
        InvalidArgumentError."""
        with self._lock:
            if self._streaming:
                self._h()  # raises: refused inside a stream call
            super().close()

    def _get_mode(self) -> Mode:
        value = self._call(_native.cipher_get_mode)
        try:
            return Mode(value)
        except ValueError:
            return value  # type: ignore[no-any-return]

    def _set_mode(self, mode: Union[Mode, int, str]) -> None:
        self._call(_native.cipher_set_mode, _mode_of(mode))

    def _get_iv(self) -> bytes:
        return bytes(self._call(_native.cipher_get_iv))

    def _set_iv(self, iv: Buffer) -> None:
        self._call(_native.cipher_set_iv, iv)

    mode = _Property[Mode, Union[Mode, int, str]](
        _get_mode, _set_mode,
        """The mode of the next operation (set as a Mode, an int or a name such as "cbc");
        decrypt_string and decrypt_text set it from the line (a value outside the four modes
        is reported as an int).""")
    iv = _Property[bytes, Buffer](
        _get_iv, _set_iv,
        """The 8-byte IV for enciphering in CBC, CFB and OFB; all zero means "not set".""")

    # -- buffers ------------------------------------------------------------------------------

    def encrypt_buffer(self, buffer: WritableBuffer, key: TextLike) -> None:
        """Enciphers a writable buffer (bytearray, memoryview, array, mmap...) in place,
        without a copy. Its size must be a multiple of 8 and at least 8; in a chained mode its
        last 8 bytes are a slot that receives the IV."""
        self._call(_native.cipher_buffer, 1, buffer, key)

    def decrypt_buffer(self, buffer: WritableBuffer, key: TextLike) -> None:
        """Deciphers a writable buffer in place; in a chained mode the IV is taken from its
        last 8 bytes, which stay."""
        self._call(_native.cipher_buffer, -1, buffer, key)

    def encrypt(self, data: Buffer, key: TextLike) -> bytes:
        """encrypt_buffer on a copy of data (the bytes returned); returns the result."""
        return bytes(self._call(_native.cipher_copy, 1, data, key))

    def decrypt(self, data: Buffer, key: TextLike) -> bytes:
        """decrypt_buffer on a copy of data (the bytes returned); returns the result."""
        return bytes(self._call(_native.cipher_copy, -1, data, key))

    # -- the printable string format -----------------------------------------------------------

    def encrypt_string(self, text: TextLike, key: TextLike) -> str:
        """The printable line of text (str is encoded as UTF-8) in the current mode; "" for an
        empty text."""
        return str(self._call(_native.cipher_encrypt_string, text, key))

    def decrypt_string(self, line: TextLike, key: TextLike, filter: bool = False) -> bytes:
        """The line deciphered as DecipherString does it: the text, the zero bytes that filled
        its last block and one more zero byte. With filter, characters outside ";".."z" after
        the header's "." (line breaks, blanks) are dropped first. Sets mode from the line."""
        return bytes(self._call(_native.cipher_decrypt_string, line, key, bool(filter)))

    def decrypt_text(self, line: TextLike, key: TextLike, filter: bool = False) -> bytes:
        """Exactly the text that encrypt_string was given (as bytes), read by the library's
        codec with every check of the format, as the C interface and `norvane decrypt` read a
        whole input (the same verdicts and messages): the form is guessed from the first
        bytes (a byte form is read too), blanks before a line are skipped, and so is every
        character outside the line's alphabet after its header; filter therefore changes
        nothing (it stays for callers of decrypt_string's signature). The empty line (or
        blanks) is the empty text. Sets mode from the input."""
        with self._lock:
            self._h()
            text, mode = _native.decrypt_text(line, key)
            if mode is not None:
                _native.cipher_set_mode(self._h(), mode)
        return bytes(text)

    # -- streams and files in place -----------------------------------------------------------

    def encrypt_stream(self, file: IO[bytes], key: TextLike) -> None:
        """Enciphers a seekable binary file object (opened for reading and writing) from its
        position to its end, in place; in a chained mode the IV is appended."""
        self._stream(1, _FileObjectStream(file), key)

    def decrypt_stream(self, file: IO[bytes], key: TextLike) -> None:
        """Deciphers a file object from its position to its end, in place; in a chained mode
        the IV is taken from the last 8 bytes and cut off."""
        self._stream(-1, _FileObjectStream(file), key)

    def _stream(self, direction: int, target: Any, key: TextLike) -> None:
        with self._lock:
            handle = self._h()
            self._streaming = True
            try:
                _native.cipher_stream(handle, direction, target, key)
            finally:
                self._streaming = False

    def encrypt_file(self, path: PathLike, key: TextLike, position: int = 0) -> None:
        """Enciphers the named file in place from byte position on (the library's own file
        stream). Not atomic: for a new file in the byte form use norvane.encrypt_file."""
        self._file(1, path, key, position)

    def decrypt_file(self, path: PathLike, key: TextLike, position: int = 0) -> None:
        """Deciphers the named file in place from byte position on."""
        self._file(-1, path, key, position)

    def _file(self, direction: int, path: PathLike, key: TextLike, position: int) -> None:
        name = path_bytes(path)
        at = integer(position, INT64_MIN, INT64_MAX, "the position", InvalidArgumentError)
        with self._lock:
            _native.cipher_file(self._h(), direction, name, at, key, os.fspath(path))
