"""SHA-1 with the interface of hashlib's hash objects. SHA-1 is a legacy algorithm (practical
collisions are known): use it for existing data, not against an adversary."""

from __future__ import annotations

import threading
from typing import Any, TypeVar

from . import _native
from ._buffers import TextLike
from ._handle import OwnedHandle

DIGEST_SIZE = 20
BLOCK_SIZE = 64

_Self = TypeVar("_Self", bound="Sha1")


class _Nothing(bytes):
    """The default of data and string: no message given (None is refused, as hashlib does)."""


_NOTHING = _Nothing()


def _data_of(data: TextLike, string: TextLike) -> Any:
    if string is not _NOTHING:
        if data is not _NOTHING:
            raise TypeError("'data' and 'string' are the same argument: give one")
        return string
    return b"" if data is _NOTHING else data


class Sha1(OwnedHandle):
    """An incremental SHA-1 hash (the library's TDCP_sha1), as hashlib.sha1: name,
    digest_size, block_size, update, digest, hexdigest, copy; digest() does not end the
    message. Data is any bytes-like object, or str (hashed as its UTF-8 bytes). usedforsecurity
    is accepted for hashlib's signature and changes nothing. An object may be shared by
    threads; copy.copy() and copy.deepcopy() give an independent hash, as copy() does."""

    name = "sha1"
    digest_size = DIGEST_SIZE
    block_size = BLOCK_SIZE

    def __init__(self, data: TextLike = _NOTHING, *, usedforsecurity: bool = True,
                 string: TextLike = _NOTHING) -> None:
        # The message is digested here, as hashlib does: nothing of it is kept.
        self._lock = threading.Lock()
        self._box = _native.sha1_create(
            data if string is _NOTHING else _data_of(data, string))

    def update(self, data: TextLike) -> None:
        """Appends data (any bytes-like object, or str as UTF-8) to the message."""
        with self._lock:
            _native.sha1_update(self._live(), data)

    def copy(self: _Self) -> _Self:
        """An independent hash in the same state (of the same class)."""
        twin = type(self).__new__(type(self))
        twin._lock = threading.Lock()
        with self._lock:
            twin._box = _native.sha1_clone(self._live())
        return twin

    def __copy__(self: _Self) -> _Self:
        return self.copy()

    def __deepcopy__(self: _Self, memo: Any) -> _Self:
        return self.copy()

    def digest(self) -> bytes:
        """The 20-byte digest of the message so far; the message can go on."""
        with self._lock:
            return _native.sha1_peek(self._live())

    def hexdigest(self) -> str:
        """The digest as 40 lower-case hex digits."""
        return self.digest().hex()


#: hashlib.sha1's counterpart: norvane.sha1(b"abc").hexdigest(). The class itself, since a
#: function around it would cost a call more on every small message.
sha1 = Sha1


def new(name: str, data: TextLike = _NOTHING, *, usedforsecurity: bool = True,
        string: TextLike = _NOTHING) -> Sha1:
    """hashlib.new for the one algorithm of the package: name is "sha1" (in any case), else
    ValueError "unsupported hash type"."""
    if not isinstance(name, str):
        raise TypeError(f"name must be a str, not '{type(name).__name__}'")
    if name.lower() != "sha1":
        raise ValueError(f"unsupported hash type {name}")
    return Sha1(data, usedforsecurity=usedforsecurity, string=string)


def sha1_digest(data: TextLike) -> bytes:
    """The SHA-1 digest of data in one call."""
    return _native.sha1_digest(data)
