"""norvane for Python: the norvane library's own cipher, SHA-1 and Blowfish through its C
interface (ctypes; no compiler needed).

The library is found through the environment variable NORVANE_LIBRARY (the library file),
then a copy beside this package, then the system's loader (libnorvane40). Keys and texts may
be bytes-like objects or str (encoded as UTF-8); results are bytes. See docs/python.md.
"""

from __future__ import annotations

import ctypes
import os

from . import _lib
from ._errors import (CipherFailure, ConvertError, Error, FCreateError, FileError, FOpenError,
                      FormatError, InvalidArgumentError, LibraryNotFoundError, MinSizeError,
                      ModSizeError, OutOfMemoryError, ReadError, StreamError, UnknownError,
                      WriteError)
from .blowfish import Blowfish
from .cipher import Cipher, Mode
from .files import decrypt_file, encrypt_file
from .sha1 import Sha1, sha1, sha1_digest

__version__ = "1.0.0"

__all__ = [
    "Blowfish", "Cipher", "CipherFailure", "ConvertError", "Error", "FCreateError", "FileError",
    "FOpenError", "FormatError", "InvalidArgumentError", "LibraryNotFoundError", "MinSizeError",
    "Mode", "ModSizeError", "OutOfMemoryError", "ReadError", "Sha1", "StreamError",
    "UnknownError", "WriteError", "decrypt_file", "encrypt_file", "host_version",
    "library_name", "library_path", "package_version", "save_table", "sha1", "sha1_digest",
    "table_cell",
]


def host_version() -> int:
    """The host class library version the loaded library was built for: 4 or 3."""
    return int(_lib.lib().nv_host_version())


def library_name() -> str:
    """The loaded library's name, "norvane40" or "norvane30"."""
    return _lib.lib().nv_library_name().decode("ascii")


def package_version() -> str:
    """The loaded library's package version, for instance "1.0.0"."""
    return _lib.lib().nv_package_version().decode("ascii")


def library_path() -> str:
    """The file (or loader name) that the library was loaded from."""
    return _lib.library_path()


def table_cell(row: int, col: int) -> int:
    """The cell of the own cipher's static table in row and column (each 0 to 255)."""
    value = ctypes.c_uint16()
    if not (0 <= row <= 255 and 0 <= col <= 255):
        raise InvalidArgumentError("Row and column must be 0 to 255", -9)
    _lib.check(_lib.lib().nv_table_cell(row, col, ctypes.byref(value)))
    return value.value


def save_table(path: "os.PathLike[str] | str | bytes") -> None:
    """Writes the static table file (131088 bytes) to path."""
    _lib.check(_lib.lib().nv_table_save(os.fsencode(path)))
