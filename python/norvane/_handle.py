"""The base of the classes that own one object of the library."""

from __future__ import annotations

import ctypes
from typing import Any

from . import _lib


class OwnedHandle:
    """Holds a handle of the C interface and frees it (the library wipes the object's state)
    on close(), at the end of a with block, or when the Python object dies."""

    _destroy = ""  # the name of the C function that frees the handle
    _handle = ctypes.c_void_p()

    def close(self) -> None:
        """Frees the library's object, wiping its state."""
        if self._handle:
            getattr(_lib.lib(), self._destroy)(self._handle)
            self._handle = ctypes.c_void_p()

    def __enter__(self) -> Any:
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # noqa: BLE001 - at interpreter exit the library may be gone
            pass
