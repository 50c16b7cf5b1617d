"""norvane for Python: the norvane library's own cipher, SHA-1 and Blowfish through its C
interface (a compiled module of the package, _native, which loads the library at run time).

The library is found through the environment variable NORVANE_LIBRARY (the library file),
then a copy beside this package, then the system's loader (libnorvane40). Keys and texts may
be bytes-like objects or str (encoded as UTF-8); results are bytes. See docs/python.md.
"""

from __future__ import annotations

import os
from typing import Optional

from . import _lib, _native
from ._buffers import Buffer, PathLike, TextLike, WritableBuffer, integer, path_bytes
from ._errors import (BufferTooSmallError, CipherFailure, ConvertError, Error, FCreateError,
                      FileError, FOpenError, FormatError, FormatFillError, FormatLengthError,
                      FormatLineHeaderError, FormatLineSizeError, FormatModeError,
                      FormatReservedError, FormatSequenceError, FormatTooLongError,
                      FormatTrailingError, FormatTruncatedError, FormatUnknownError,
                      FormatVersionError, InvalidArgumentError, LibraryException, LibraryNotFoundError,
                      DigestMismatchError,
                      MinSizeError, ModSizeError, OutOfMemoryError, ReadError, StreamError,
                      UnknownError, WriteError)
from ._sha1 import Sha1, new, sha1, sha1_digest
from ._blowfish_modes import BlowfishMode
from .blowfish import Blowfish
from .cipher import Cipher, Mode
from .files import DecryptResult, decrypt_file, encrypt_file

__version__ = "2.0.0"

__all__ = [
    "Blowfish", "BlowfishMode", "Buffer", "BufferTooSmallError", "Cipher", "CipherFailure", "ConvertError",
    "DecryptResult", "DigestMismatchError", "cpu_path", "set_cpu_path",
    "Error", "FCreateError", "FileError", "FOpenError", "FormatError", "FormatFillError",
    "FormatLengthError", "FormatLineHeaderError", "FormatLineSizeError", "FormatModeError",
    "FormatReservedError", "FormatSequenceError", "FormatTooLongError", "FormatTrailingError",
    "FormatTruncatedError", "FormatUnknownError", "FormatVersionError", "InvalidArgumentError",
    "LibraryException", "LibraryNotFoundError", "MinSizeError", "Mode", "ModSizeError",
    "OutOfMemoryError", "PathLike", "ReadError", "Sha1", "StreamError", "TextLike",
    "UnknownError", "WritableBuffer", "WriteError", "algorithms_available",
    "algorithms_guaranteed", "decrypt_file", "encrypt_file", "host_version", "library_name",
    "library_path", "new", "package_version", "save_table", "sha1", "sha1_digest",
    "table_cell",
]

#: As hashlib's: the one hash algorithm of the package.
algorithms_available = frozenset({"sha1"})
algorithms_guaranteed = frozenset({"sha1"})


def host_version() -> int:
    """The host class library version the loaded library was built for: 4 or 3."""
    return int(_native.identity(1))


def library_name() -> str:
    """The loaded library's name, "norvane40" or "norvane30"."""
    return str(_native.identity(2))


def package_version() -> str:
    """The loaded library's package version, for instance "1.0.0"."""
    return str(_native.identity(3))


def library_path() -> str:
    """The file (or loader name) that the library was loaded from."""
    return str(_lib.library_path())


def table_cell(row: int, col: int) -> int:
    """The cell of the own cipher's static table in row and column (each 0 to 255, else
    InvalidArgumentError)."""
    row = integer(row, 0, 255, "the row", InvalidArgumentError)
    col = integer(col, 0, 255, "the column", InvalidArgumentError)
    return int(_native.table_cell(row, col))


def save_table(path: PathLike) -> None:
    """Writes the static table file (131088 bytes) to path."""
    name = path_bytes(path)
    _native.table_save(name, os.fspath(path))


#: The algorithms whose bulk operations have more than one implementation (NV_CPU_*).
_ALGORITHMS = {"vesk": 0, "sha1": 1, "blowfish": 2}


def _algorithm(algorithm: str) -> int:
    if not isinstance(algorithm, str) or algorithm.lower() not in _ALGORITHMS:
        raise InvalidArgumentError(
            f"unknown algorithm {algorithm!r}: one of " + ", ".join(_ALGORITHMS))
    return _ALGORITHMS[algorithm.lower()]


def cpu_path(algorithm: str) -> str:
    """The implementation that algorithm ("vesk", "sha1" or "blowfish") takes on this
    processor, for instance "sha-ni" or "portable"."""
    return str(_native.cpu_path(_algorithm(algorithm)))


def set_cpu_path(algorithm: str, path: Optional[str] = None) -> None:
    """Makes algorithm ("vesk", "sha1" or "blowfish") take the implementation called path (one
    of the names cpu_path gives) from now on, in every thread; None: the one the process
    started with again. InvalidArgumentError, and nothing changes, for a name the library does
    not know or a path this processor cannot run. Every path gives the same results."""
    number = _algorithm(algorithm)
    if path is not None:
        if not isinstance(path, str):
            raise TypeError(f"path must be a str or None, not '{type(path).__name__}'")
        if "\0" in path:
            raise ValueError("embedded null byte")
    _native.set_cpu_path(number, path)
