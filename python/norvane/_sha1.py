"""SHA-1 with the interface of hashlib's hash objects. SHA-1 is a legacy algorithm (practical
collisions are known): use it for existing data, not against an adversary."""

from __future__ import annotations

import ctypes
import threading
from typing import Any, Optional

from . import _lib
from ._buffers import TextLike, readable
from ._handle import OwnedHandle, _Owner

DIGEST_SIZE = 20
BLOCK_SIZE = 64

_Digest = ctypes.c_char * DIGEST_SIZE
_LOCK_MAKER = threading.Lock()
_quick: Any = None
_QUICK_LIMIT = _lib.QUICK_LIMIT


def _quick_digest() -> Any:
    """nv_sha1_digest on the loader that keeps the interpreter's lock (small messages)."""
    global _quick
    if _quick is None:
        _quick = _lib.for_size(0).nv_sha1_digest
    return _quick


class _Nothing(bytes):
    """The default of data and string: no message given (None is refused, as hashlib does)."""


_NOTHING = _Nothing()


def _data_of(data: TextLike, string: TextLike) -> TextLike:
    if string is not _NOTHING:
        if data is not _NOTHING:
            raise TypeError("'data' and 'string' are the same argument: give one")
        return string
    return data


class Sha1(OwnedHandle):
    """An incremental SHA-1 hash (the library's TDCP_sha1), as hashlib.sha1: name,
    digest_size, block_size, update, digest, hexdigest, copy; digest() does not end the
    message. Data is any bytes-like object, or str (hashed as its UTF-8 bytes). usedforsecurity
    is accepted for hashlib's signature and changes nothing. An object may be shared by
    threads; copy.copy() and copy.deepcopy() give an independent hash, as copy() does."""

    _destroy = "nv_sha1_destroy"
    name = "sha1"
    digest_size = DIGEST_SIZE
    block_size = BLOCK_SIZE

    def __init__(self, data: TextLike = _NOTHING, *, usedforsecurity: bool = True,
                 string: TextLike = _NOTHING) -> None:
        # The message so far while it is one immutable piece and no handle exists yet; the
        # lock is made when a call first needs it (the quick path of digest() needs none).
        if type(data) is bytes and string is _NOTHING:
            self._pending: Optional[bytes] = data
            return
        self._pending = b""
        message = _data_of(data, string)
        # bytes (and the UTF-8 bytes of a str) are kept as they are, immutable; any other
        # buffer goes to the library at once, so that the package keeps no copy of it.
        if isinstance(message, (bytes, str)):
            self._pending = readable(message, text=True)[0] or b""
            return
        self.update(message)

    @property
    def _guard(self) -> Any:
        """The object's lock, made on first need (under the module's lock, so that two
        threads that need it first at once get the same)."""
        lock = self._lock
        if lock is None:
            with _LOCK_MAKER:
                lock = self._lock
                if lock is None:
                    lock = self._lock = threading.Lock()
        return lock

    def _stateful(self) -> int:
        """The handle, made on first need from the message kept so far. Lock held."""
        if self._box is None:
            pending = self._pending
            if pending is None:
                self._live()  # closed: raises
            self._open("nv_sha1_create")
            if pending:
                _lib.check(_lib.lib().nv_sha1_update(self._live(), pending, len(pending)))
            self._pending = None  # after the handle exists: digest() reads these unlocked
        return self._live()

    def update(self, data: TextLike) -> None:
        """Appends data (any bytes-like object, or str as UTF-8) to the message."""
        pointer, size = readable(data, text=True)
        with self._guard:
            handle = self._stateful()
            _lib.check(_lib.lib().nv_sha1_update(handle, pointer, size))

    def copy(self) -> Sha1:
        """An independent hash in the same state."""
        twin = Sha1.__new__(Sha1)
        twin._pending = None
        with self._guard:
            pending = self._pending
            if pending is not None:
                twin._pending = pending
                return twin
            handle = ctypes.c_void_p()
            _lib.check(_lib.lib().nv_sha1_clone(self._live(), ctypes.byref(handle)))
        assert handle.value is not None
        twin._box = _Owner(handle.value, _lib.lib().nv_sha1_destroy)
        return twin

    def __copy__(self) -> Sha1:
        return self.copy()

    def digest(self) -> bytes:
        """The 20-byte digest of the message so far; the message can go on."""
        pending = self._pending
        out = _Digest()
        if pending is not None:
            size = len(pending)
            status = (_quick or _quick_digest())(pending, size, out) if size <= _QUICK_LIMIT \
                else _lib.lib().nv_sha1_digest(pending, size, out)
            if status:
                _lib.raise_for(status)
            return out.raw
        library = _lib.lib()
        twin = ctypes.c_void_p()
        with self._guard:
            _lib.check(library.nv_sha1_clone(self._live(), ctypes.byref(twin)))
        try:
            _lib.check(library.nv_sha1_final(twin, out))
        finally:
            library.nv_sha1_destroy(twin)
        return out.raw

    def hexdigest(self) -> str:
        """The digest as 40 lower-case hex digits."""
        return self.digest().hex()

    @property
    def closed(self) -> bool:
        """True after close()."""
        return self._box is None and self._pending is None

    def close(self) -> None:
        """Frees the library's object, wiping its state (and drops a message kept whole);
        later calls raise InvalidArgumentError."""
        with self._guard:
            self._pending = None
        super().close()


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
    out = _Digest()
    if type(data) is bytes and len(data) <= _QUICK_LIMIT:  # the common case, kept short
        status = (_quick or _quick_digest())(data, len(data), out)
    else:
        pointer, size = readable(data, text=True)
        status = _lib.for_size(size).nv_sha1_digest(pointer, size, out)
    if status:
        _lib.raise_for(status)
    return out.raw
