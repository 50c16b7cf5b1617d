"""Turning Python's bytes-like objects into pointers for the C calls, without copies where
Python allows it, and wiping the copies that the package makes."""

from __future__ import annotations

import ctypes
from typing import Any, Tuple, Union

BytesLike = Union[bytes, bytearray, memoryview]
#: A key, a text or data: bytes-like, or str (encoded as UTF-8).
TextLike = Union[str, bytes, bytearray, memoryview]


def _byte_view(data: Any) -> memoryview:
    view = memoryview(data)
    if not view.c_contiguous:
        raise BufferError("the buffer must be C-contiguous")
    if view.format != "B" or view.ndim != 1:
        view = view.cast("B")
    return view


def readable(data: Any) -> Tuple[Any, int]:
    """A pointer argument for data and its length in bytes. bytes are passed as they are,
    str as its UTF-8 bytes, writable buffers in place; a read-only buffer of another type is
    copied once."""
    if isinstance(data, bytes):
        return data, len(data)
    if isinstance(data, str):
        encoded = data.encode("utf-8")
        return encoded, len(encoded)
    view = _byte_view(data)
    size = view.nbytes
    if size == 0:
        return None, 0
    if view.readonly:
        copy = view.tobytes()
        return copy, size
    return (ctypes.c_char * size).from_buffer(view), size


def writable(data: Any) -> Tuple[Any, int]:
    """A pointer into a writable buffer (bytearray, writable memoryview, array, mmap...) and
    its length in bytes, without a copy."""
    if isinstance(data, (bytes, str)):
        raise TypeError("an in-place operation needs a writable buffer such as a bytearray")
    view = _byte_view(data)
    if view.readonly:
        raise TypeError("an in-place operation needs a writable buffer")
    size = view.nbytes
    if size == 0:
        return None, 0
    return (ctypes.c_char * size).from_buffer(view), size


def wipe(buffer: Any) -> None:
    """Overwrites a bytearray or ctypes buffer that the package made with zero bytes."""
    if buffer is None:
        return
    if isinstance(buffer, bytearray):
        if len(buffer):
            ctypes.memset((ctypes.c_char * len(buffer)).from_buffer(buffer), 0, len(buffer))
        return
    ctypes.memset(buffer, 0, ctypes.sizeof(buffer))
