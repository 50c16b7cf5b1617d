"""The base of the classes that own one object of the library."""

from __future__ import annotations

import ctypes
from typing import Any, NoReturn, Optional, TypeVar

from . import _lib
from ._errors import closed

_Self = TypeVar("_Self", bound="OwnedHandle")


class _Owner:
    """One handle and the C function that frees it, which it calls when it dies (a Python
    object that holds no handle yet, as a Sha1 kept whole, thus costs no finaliser)."""

    __slots__ = ("handle", "destroy")

    def __init__(self, handle: int, destroy: Any) -> None:
        self.handle: Optional[int] = handle
        self.destroy = destroy

    def release(self) -> None:
        handle, self.handle = self.handle, None
        if handle is not None:
            self.destroy(handle)

    def __del__(self) -> None:
        try:
            self.release()
        except Exception:  # noqa: BLE001 - at interpreter exit the library may be gone
            pass


class OwnedHandle:
    """Holds a handle of the C interface and frees it (the library wipes the object's state)
    on close(), at the end of a with block, or when the Python object dies.

    The library's objects serve one thread at a time; each Python object therefore has a lock
    that its methods hold around every call into the library, so that one object may be
    shared by threads as hashlib's objects may. The objects cannot be pickled (their state
    holds keys), nor copied unless the class says how (Sha1.copy)."""

    _destroy = ""  # the name of the C function that frees the handle
    _box: Optional[_Owner] = None
    _lock: Any = None

    def _open(self, create: str) -> None:
        """Makes the library's object with the C function named create (lock held, or before
        the object is shared)."""
        library = _lib.lib()
        handle = ctypes.c_void_p()
        _lib.check(getattr(library, create)(ctypes.byref(handle)))
        assert handle.value is not None
        self._box = _Owner(handle.value, getattr(library, self._destroy))

    def _live(self) -> int:
        """The handle; raises the error of a closed object after close(). Lock held."""
        box = self._box
        if box is None or box.handle is None:
            raise closed()
        return box.handle

    @property
    def closed(self) -> bool:
        """True after close()."""
        return self._box is None

    def close(self) -> None:
        """Frees the library's object, wiping its state. Later calls raise
        InvalidArgumentError; a second close() does nothing."""
        lock = self._lock
        if lock is None:
            return
        with lock:
            box, self._box = self._box, None
            if box is not None:
                box.release()

    def __enter__(self: _Self) -> _Self:
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def __reduce_ex__(self, protocol: Any) -> NoReturn:
        raise TypeError(f"cannot pickle '{type(self).__name__}' object")

    def __copy__(self) -> Any:
        raise TypeError(f"'{type(self).__name__}' objects cannot be copied")

    def __deepcopy__(self, memo: Any) -> Any:
        return self.__copy__()
