"""Turning Python's arguments into what the C calls take: bytes-like objects as pointers
(without copies where Python allows it), integers checked against their C types, file names
without zero bytes; and wiping the copies that the package makes."""

from __future__ import annotations

import array
import ctypes
import mmap
import operator
import os
from typing import Any, Optional, Tuple, Union

#: What the package reads: any object of the buffer protocol.
Buffer = Union[bytes, bytearray, memoryview, "array.array[Any]", mmap.mmap]
#: What the in-place calls write into.
WritableBuffer = Union[bytearray, memoryview, "array.array[Any]", mmap.mmap]
#: A key, a text or a printable line: a buffer, or str (encoded as UTF-8).
TextLike = Union[str, Buffer]
#: A file name, as open() takes it.
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

# Kept for callers of the older names.
BytesLike = Buffer

INT32_MAX = 0x7FFFFFFF
INT64_MIN, INT64_MAX = -(1 << 63), (1 << 63) - 1


def _refuse(data: object, what: str) -> TypeError:
    return TypeError(f"{what} is required, not '{type(data).__name__}'")


def _byte_view(data: Any, what: str) -> memoryview:
    try:
        view = memoryview(data)
    except TypeError:
        raise _refuse(data, what) from None
    if not view.c_contiguous:
        raise BufferError("the buffer must be C-contiguous")
    if view.format != "B" or view.ndim != 1:
        view = view.cast("B")
    return view


def readable(data: Any, text: bool = False) -> Tuple[Any, int]:
    """A pointer argument for data and its length in bytes. bytes are passed as they are,
    writable buffers in place; a read-only buffer of another type is copied once. str is
    taken (as its UTF-8 bytes) only where text is true; anything else that is not a buffer
    raises TypeError, as hashlib does."""
    if isinstance(data, bytes):
        return data, len(data)
    if isinstance(data, str):
        if not text:
            raise TypeError("a bytes-like object is required, not 'str'")
        encoded = data.encode("utf-8")
        return encoded, len(encoded)
    view = _byte_view(data, "a bytes-like object" + (" or str" if text else ""))
    size = view.nbytes
    if size == 0:
        return None, 0
    if view.readonly:
        return view.tobytes(), size
    return (ctypes.c_char * size).from_buffer(view), size


def work_copy(data: Any) -> bytearray:
    """A bytearray copy of a buffer (the one copy; the caller wipes it), with readable()'s
    refusals."""
    if isinstance(data, str):
        raise TypeError("a bytes-like object is required, not 'str'")
    if isinstance(data, bytes):
        return bytearray(data)
    return bytearray(_byte_view(data, "a bytes-like object"))


def writable(data: Any) -> Tuple[Any, int]:
    """A pointer into a writable buffer (bytearray, writable memoryview, array, mmap...) and
    its length in bytes, without a copy. While the pointer lives, the buffer cannot be
    resized."""
    if isinstance(data, (bytes, str)):
        raise TypeError("an in-place operation needs a writable buffer such as a bytearray")
    view = _byte_view(data, "a writable bytes-like object")
    if view.readonly:
        raise TypeError("an in-place operation needs a writable buffer")
    size = view.nbytes
    if size == 0:
        return None, 0
    return (ctypes.c_char * size).from_buffer(view), size


def integer(value: Any, low: int, high: int, what: str,
            error: Optional[type] = None) -> int:
    """value as an int within [low, high], the range of the C type it is passed as. An int
    outside raises error (OverflowError when none is given, as Python's own conversions to C
    types do); a value that is no integer raises TypeError."""
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{what} must be an integer, not '{type(value).__name__}'") from None
    if not low <= number <= high:
        if error is None:
            raise OverflowError(f"{what} {number} does not fit the C interface ({low} to {high})")
        raise error(f"{what} {number} is out of range ({low} to {high})")
    return number


def path_bytes(path: PathLike) -> bytes:
    """A file name for the C interface, which ends a name at its first zero byte: such a name
    is refused, as open() refuses it."""
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    return encoded


def wipe(buffer: Any) -> None:
    """Overwrites a bytearray or ctypes buffer that the package made with zero bytes."""
    if buffer is None:
        return
    if isinstance(buffer, bytearray):
        if len(buffer):
            ctypes.memset((ctypes.c_char * len(buffer)).from_buffer(buffer), 0, len(buffer))
        return
    ctypes.memset(buffer, 0, ctypes.sizeof(buffer))
