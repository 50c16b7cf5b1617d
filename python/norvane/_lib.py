"""Finds and loads the norvane shared library into the package's compiled module (_native),
which calls its C interface."""

from __future__ import annotations

import os
import sys
import threading
from typing import List, Optional

from . import _native
from ._errors import LibraryNotFoundError, error_for

#: The environment variable that names the library file to load.
ENVIRONMENT_VARIABLE = "NORVANE_LIBRARY"

if sys.platform == "win32":
    _BESIDE = ["norvane40.dll", "libnorvane40.dll"]
    _SYSTEM = ["norvane40.dll", "libnorvane40.dll"]
elif sys.platform == "darwin":
    _BESIDE = ["libnorvane40.dylib", "libnorvane40.2.dylib"]
    _SYSTEM = ["libnorvane40.2.dylib", "libnorvane40.dylib"]
else:
    _BESIDE = ["libnorvane40.so", "libnorvane40.so.2"]
    _SYSTEM = ["libnorvane40.so.2", "libnorvane40.so"]

#: The interface version this package needs at least.
API_VERSION = 2

# The codec's forms and calls (NV_FORM_*, NV_CODEC_*).
FORM_BYTES, FORM_LINE = 0, 1
CODEC_WRITER_UPDATE, CODEC_WRITER_FINISH, CODEC_READER_UPDATE = 0, 1, 2

_lock = threading.Lock()
_library_path: Optional[str] = None



def _try_load(name: str, tried: List[str]) -> bool:
    """Loads name into the module; False (and why, in tried) when it does not load. A file
    that loads but lacks a function of the interface raises LibraryNotFoundError."""
    try:
        _native.load(name)
    except OSError as error:
        tried.append(f"{name} ({error})")
        return False
    except LookupError as missing:
        raise LibraryNotFoundError(
            f"{name} is not a norvane library of C interface version {API_VERSION} or later: "
            f"it has no symbol {missing.args[0]}") from None
    return True


def _load() -> str:
    tried: List[str] = []
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        # An explicit choice: its failure is reported, not replaced by another library.
        if not _try_load(named, tried):
            raise LibraryNotFoundError(
                f"the norvane library named by {ENVIRONMENT_VARIABLE} could not be loaded: "
                + "; ".join(tried))
        return named
    here = os.path.dirname(os.path.realpath(__file__))
    for name in _BESIDE:
        path = os.path.join(here, name)
        if os.path.exists(path):
            if _try_load(path, tried):
                return path
        else:
            tried.append(f"{path} (no such file)")
    for name in _SYSTEM:
        if _try_load(name, tried):
            return name
    raise LibraryNotFoundError(
        "the norvane library (norvane40) was not found. Set "
        f"{ENVIRONMENT_VARIABLE} to the library file, put a copy beside the package, or "
        "install it where the system's loader looks. Tried: " + "; ".join(tried))


def load() -> None:
    """Loads the library on first use (LibraryNotFoundError when there is none)."""
    global _library_path
    if _library_path is not None:
        return
    with _lock:
        if _library_path is None:
            path = _load()
            version = _native.identity(0)
            if version < API_VERSION:
                raise LibraryNotFoundError(
                    f"{path} has C interface version {version}; this package needs "
                    f"{API_VERSION} or later")
            _library_path = path


def library_path() -> str:
    """The file or name that the library was loaded from."""
    load()
    assert _library_path is not None
    return _library_path


_native.set_hooks(error_for, load)
