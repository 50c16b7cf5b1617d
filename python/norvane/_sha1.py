"""SHA-1 with the interface of hashlib's hash objects. SHA-1 is a legacy algorithm (practical
collisions are known): use it for existing data, not against an adversary."""

from __future__ import annotations

from . import _native
from ._buffers import TextLike

DIGEST_SIZE = 20
BLOCK_SIZE = 64


class _Nothing(bytes):
    """The default of data and string: no message given (None is refused, as hashlib does)."""


_NOTHING = _Nothing()

#: An incremental SHA-1 hash (the library's TDCP_sha1), as hashlib.sha1, in the compiled
#: module: its methods are a single call each, and each holds the object's own lock.
Sha1 = _native.Sha1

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
    if string is not _NOTHING:
        if data is not _NOTHING:
            raise TypeError("'data' and 'string' are the same argument: give one")
        return Sha1(string=string)
    return Sha1(data)


def sha1_digest(data: TextLike) -> bytes:
    """The SHA-1 digest of data in one call."""
    return _native.sha1_digest(data)
