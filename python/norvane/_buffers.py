"""The types of Python's arguments that the package takes (bytes-like objects, read in place
by the compiled module through the buffer protocol), integers checked against their C types,
file names without zero bytes, and the wipe of buffers that the package makes."""

from __future__ import annotations

import array
import mmap
import operator
import os
from typing import Any, Optional, Union

from . import _native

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


def wipe(buffer: Optional[Union[bytearray, memoryview]]) -> None:
    """Overwrites a writable buffer that the package made with zero bytes."""
    if buffer is not None and len(buffer):
        _native.wipe(buffer)
