"""SHA-1 with the interface of hashlib's hash objects. SHA-1 is a legacy algorithm (practical
collisions are known): use it for existing data, not against an adversary."""

from __future__ import annotations

import ctypes
from typing import Optional

from . import _lib
from ._buffers import TextLike, readable
from ._handle import OwnedHandle

DIGEST_SIZE = 20
BLOCK_SIZE = 64


class Sha1(OwnedHandle):
    """An incremental SHA-1 hash (the library's TDCP_sha1), as hashlib.sha1: update, digest,
    hexdigest, copy; digest() does not end the message. str is hashed as its UTF-8 bytes."""

    _destroy = "nv_sha1_destroy"
    name = "sha1"
    digest_size = DIGEST_SIZE
    block_size = BLOCK_SIZE

    def __init__(self, data: TextLike = b"", *, _handle: Optional[ctypes.c_void_p] = None) -> None:
        if _handle is not None:
            self._handle = _handle
        else:
            self._handle = ctypes.c_void_p()
            _lib.check(_lib.lib().nv_sha1_create(ctypes.byref(self._handle)))
        if data:
            self.update(data)

    def update(self, data: TextLike) -> None:
        """Appends data (any bytes-like object, or str as UTF-8) to the message."""
        pointer, size = readable(data)
        _lib.check(_lib.lib().nv_sha1_update(self._handle, pointer, size))

    def copy(self) -> "Sha1":
        """An independent hash in the same state."""
        handle = ctypes.c_void_p()
        _lib.check(_lib.lib().nv_sha1_clone(self._handle, ctypes.byref(handle)))
        return Sha1(_handle=handle)

    def digest(self) -> bytes:
        """The 20-byte digest of the message so far; the message can go on."""
        library = _lib.lib()
        handle = ctypes.c_void_p()
        _lib.check(library.nv_sha1_clone(self._handle, ctypes.byref(handle)))
        out = ctypes.create_string_buffer(DIGEST_SIZE)
        try:
            _lib.check(library.nv_sha1_final(handle, out))
        finally:
            library.nv_sha1_destroy(handle)
        return out.raw

    def hexdigest(self) -> str:
        """The digest as 40 lower-case hex digits."""
        return self.digest().hex()


def sha1(data: TextLike = b"") -> Sha1:
    """A new SHA-1 hash, fed with data: norvane.sha1(b"abc").hexdigest()."""
    return Sha1(data)


def sha1_digest(data: TextLike) -> bytes:
    """The SHA-1 digest of data in one call."""
    pointer, size = readable(data)
    out = ctypes.create_string_buffer(DIGEST_SIZE)
    _lib.check(_lib.lib().nv_sha1_digest(pointer, size, out))
    return out.raw
