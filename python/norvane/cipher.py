"""The package's own cipher through its front end: modes, IV, buffers, the printable string
format, streams and files in place."""

from __future__ import annotations

import ctypes
import enum
import os
import threading
from typing import IO, Any, Callable, Generic, Optional, TypeVar, Union, overload

from . import _lib
from ._buffers import INT32_MAX, INT64_MAX, INT64_MIN, Buffer, PathLike, TextLike, \
    WritableBuffer, integer, path_bytes, readable, wipe, work_copy, writable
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
        value = ctypes.c_int()
        name = mode.lower().encode("utf-8", "replace")
        if b"\0" in name:
            raise InvalidArgumentError(f"unknown cipher mode {mode!r}")
        _lib.check(_lib.lib().nv_mode_from_name(name, ctypes.byref(value)))
        return value.value
    return integer(mode, INT_MIN, INT_MAX, "the mode", InvalidArgumentError)


class _StreamAdapter:
    """The C callbacks over a Python object with read_into/write/seek/size/set_size methods.
    An exception in a callback is kept and raised again after the call; so is a result that
    does not fit the callback's C type (it would be cut short silently)."""

    def __init__(self, target: Any) -> None:
        self.target = target
        self.error: Optional[BaseException] = None

        def fit(value: Any, low: int, high: int, what: str) -> int:
            return integer(value, low, high, f"the result of the stream's {what}")

        def read(_context: Any, buffer: int, count: int) -> int:
            try:
                view = memoryview((ctypes.c_char * count).from_address(buffer)).cast("B")
                return fit(target.read_into(view), 0, count, "read")
            except BaseException as error:  # noqa: B902 - handed back after the call
                self.error = error
                return -1

        def write(_context: Any, buffer: int, count: int) -> int:
            try:
                view = memoryview((ctypes.c_char * count).from_address(buffer)).cast("B")
                return fit(target.write(view), 0, count, "write")
            except BaseException as error:
                self.error = error
                return -1

        def seek(_context: Any, offset: int, origin: int) -> int:
            try:
                return fit(target.seek(offset, origin), 0, INT64_MAX, "seek")
            except BaseException as error:
                self.error = error
                return -1

        def size(_context: Any) -> int:
            try:
                return fit(target.size(), 0, INT64_MAX, "size")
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
        """Raises what a callback raised, else the status's error."""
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

    _destroy = "nv_cipher_destroy"

    def __init__(self, mode: Union[Mode, int, str] = Mode.ECB,
                 iv: Optional[Buffer] = None) -> None:
        # Re-entrant, so that a stream callback calling this object is refused, not deadlocked.
        self._lock = threading.RLock()
        self._streaming = False
        mode_value = _mode_of(mode)
        self._open("nv_cipher_create")
        self.mode = mode_value
        if iv is not None:
            self.iv = iv

    def _call(self, function: Callable[..., int], *args: Any) -> None:
        """function(handle, *args) under the lock; raises its status's error."""
        with self._lock:
            _lib.check(function(self._h(), *args))

    def _h(self) -> int:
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
        value = ctypes.c_int()
        self._call(_lib.lib().nv_cipher_get_mode, ctypes.byref(value))
        try:
            return Mode(value.value)
        except ValueError:
            return value.value  # type: ignore[return-value]

    def _set_mode(self, mode: Union[Mode, int, str]) -> None:
        self._call(_lib.lib().nv_cipher_set_mode, _mode_of(mode))

    def _get_iv(self) -> bytes:
        out = ctypes.create_string_buffer(8)
        self._call(_lib.lib().nv_cipher_get_iv, out)
        return out.raw

    def _set_iv(self, iv: Buffer) -> None:
        data, size = readable(iv)
        if size != 8:
            raise InvalidArgumentError("the IV must be 8 bytes")
        self._call(_lib.lib().nv_cipher_set_iv, data)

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
        data, size = writable(buffer)
        self._buffer(_lib.lib().nv_cipher_encrypt_buffer, data, size, key)

    def decrypt_buffer(self, buffer: WritableBuffer, key: TextLike) -> None:
        """Deciphers a writable buffer in place; in a chained mode the IV is taken from its
        last 8 bytes, which stay."""
        data, size = writable(buffer)
        self._buffer(_lib.lib().nv_cipher_decrypt_buffer, data, size, key)

    def encrypt(self, data: Buffer, key: TextLike) -> bytes:
        """encrypt_buffer on a copy of data; returns the result."""
        work = work_copy(data)
        try:
            self.encrypt_buffer(work, key)
            return bytes(work)
        finally:
            wipe(work)

    def decrypt(self, data: Buffer, key: TextLike) -> bytes:
        """decrypt_buffer on a copy of data; returns the result."""
        work = work_copy(data)
        try:
            self.decrypt_buffer(work, key)
            return bytes(work)
        finally:
            wipe(work)

    def _buffer(self, function: Any, data: Any, size: int, key: TextLike) -> None:
        if size > INT32_MAX:
            raise InvalidArgumentError("a buffer of the cipher holds at most 2**31 - 1 bytes")
        key_data, key_size = readable(key, text=True)
        self._call(function, data, size, key_data, key_size)

    # -- the printable string format -----------------------------------------------------------

    def encrypt_string(self, text: TextLike, key: TextLike) -> str:
        """The printable line of text (str is encoded as UTF-8) in the current mode; "" for an
        empty text."""
        library = _lib.lib()
        text_data, text_size = readable(text, text=True)
        key_data, key_size = readable(key, text=True)
        need = ctypes.c_size_t()
        length = ctypes.c_size_t()
        with self._lock:
            handle = self._h()
            _lib.check(library.nv_cipher_string_size(handle, text_size, ctypes.byref(need)))
            out = ctypes.create_string_buffer(max(need.value, 1))
            _lib.check(library.nv_cipher_encrypt_string(handle, text_data, text_size, key_data,
                                                        key_size, out, need.value,
                                                        ctypes.byref(length)))
        return out.raw[:length.value].decode("ascii")

    def decrypt_string(self, line: TextLike, key: TextLike, filter: bool = False) -> bytes:
        """The line deciphered as DecipherString does it: the text, the zero bytes that filled
        its last block and one more zero byte. With filter, characters outside ";".."z" after
        the header's "." (line breaks, blanks) are dropped first. Sets mode from the line."""
        return self._line(_lib.lib().nv_cipher_decrypt_string, line, key, filter)

    def decrypt_text(self, line: TextLike, key: TextLike, filter: bool = False) -> bytes:
        """Exactly the text that encrypt_string was given (as bytes), read by the library's
        codec with every check of the format, as the C interface and `norvane decrypt` read a
        whole input (the same verdicts and messages): the form is guessed from the first
        bytes (a byte form is read too), blanks before a line are skipped, and so is every
        character outside the line's alphabet after its header; filter therefore changes
        nothing (it stays for callers of decrypt_string's signature). The empty line (or
        blanks) is the empty text. Sets mode from the input."""
        line_data, line_size = readable(line, text=True)
        key_data, key_size = readable(key, text=True)
        library = _lib.lib()
        first = bytes(memoryview(line_data)[:64]) if line_size else b""
        form = library.nv_guess_form(first, len(first))
        if form < 0:
            _lib.raise_for(form)
        bound = ctypes.c_size_t()
        _lib.check(library.nv_codec_bound(form, _lib.CODEC_READER_UPDATE, line_size,
                                          ctypes.byref(bound)))
        reader = ctypes.c_void_p()
        _lib.check(library.nv_reader_create(ctypes.byref(reader), form, key_data, key_size))
        out = ctypes.create_string_buffer(max(bound.value, 1))
        length = ctypes.c_size_t()
        ready, mode = ctypes.c_int(), ctypes.c_int()
        try:
            _lib.check(library.nv_reader_set_tail(reader, line_data, line_size))
            _lib.check(library.nv_reader_update(reader, line_data, line_size, out, bound.value,
                                                ctypes.byref(length)))
            _lib.check(library.nv_reader_finish(reader))
            _lib.check(library.nv_reader_header(reader, ctypes.byref(ready),
                                                ctypes.byref(mode), None, None, None))
            if ready.value:
                self._call(library.nv_cipher_set_mode, mode.value)
            return out.raw[:length.value]
        finally:
            library.nv_reader_destroy(reader)
            wipe(out)

    def _line(self, function: Any, line: TextLike, key: TextLike, filter: bool) -> bytes:
        line_data, line_size = readable(line, text=True)
        key_data, key_size = readable(key, text=True)
        # The output is never longer than the line.
        out = ctypes.create_string_buffer(max(line_size, 1))
        length = ctypes.c_size_t()
        try:
            self._call(function, line_data, line_size, key_data, key_size, 1 if filter else 0,
                       out, line_size, ctypes.byref(length))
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
        key_data, key_size = readable(key, text=True)
        with self._lock:
            handle = self._h()
            self._streaming = True
            try:
                status = function(handle, ctypes.byref(adapter.callbacks), key_data, key_size)
            finally:
                self._streaming = False
        adapter.finish(status)

    def encrypt_file(self, path: PathLike, key: TextLike, position: int = 0) -> None:
        """Enciphers the named file in place from byte position on (the library's own file
        stream). Not atomic: for a new file in the byte form use norvane.encrypt_file."""
        self._file(_lib.lib().nv_cipher_encrypt_file, path, key, position)

    def decrypt_file(self, path: PathLike, key: TextLike, position: int = 0) -> None:
        """Deciphers the named file in place from byte position on."""
        self._file(_lib.lib().nv_cipher_decrypt_file, path, key, position)

    def _file(self, function: Any, path: PathLike, key: TextLike, position: int) -> None:
        name = path_bytes(path)
        at = integer(position, INT64_MIN, INT64_MAX, "the position", InvalidArgumentError)
        key_data, key_size = readable(key, text=True)
        with self._lock:
            status = function(self._h(), name, at, key_data, key_size)
        if status:
            _lib.raise_for(status, os.fsdecode(name))
