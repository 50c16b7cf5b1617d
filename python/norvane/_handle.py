"""The base of the classes that own one object of the library."""

from __future__ import annotations

from typing import Any, Callable, NoReturn, Optional, TypeVar

from . import _native
from ._errors import closed

_Self = TypeVar("_Self", bound="OwnedHandle")


class OwnedHandle:
    """Holds a handle of the C interface (a _native.Handle, which frees the library's object,
    wiping its state, when it dies) and frees it on close(), at the end of a with block, or
    when the Python object dies.

    The library's objects serve one thread at a time; each Python object therefore has a lock
    that its methods hold around every call into the library, so that one object may be
    shared by threads as hashlib's objects may. The objects cannot be pickled (their state
    holds keys), nor copied unless the class says how (Sha1.copy)."""

    _box: Optional[_native.Handle] = None
    _lock: Any = None

    def _open(self, create: Callable[..., _native.Handle], *arguments: Any) -> None:
        """Makes the library's object with create (lock held, or before the object is
        shared)."""
        self._box = create(*arguments)

    def _live(self) -> _native.Handle:
        """The handle; raises the error of a closed object after close(). Lock held."""
        box = self._box
        if box is None or box.closed:
            raise closed()
        return box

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
                box.close()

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
