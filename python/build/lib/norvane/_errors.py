"""The package's exceptions: norvane.Error and one subclass per kind of failure."""

from __future__ import annotations

from typing import Dict, Type


class Error(Exception):
    """A failure reported by the norvane library; ``message`` is the library's own text."""

    code: int = -1

    def __init__(self, message: str, code: int | None = None) -> None:
        super().__init__(message)
        self.message = message
        if code is not None:
            self.code = code


class ConvertError(Error, ValueError):
    """An integer in a text did not convert (a damaged printable line)."""
    code = -2


class StreamError(Error, OSError):
    """A stream could not be positioned or resized."""
    code = -3


class ReadError(StreamError):
    """Fewer bytes than needed could be read."""
    code = -4


class WriteError(StreamError):
    """Fewer bytes than needed could be written."""
    code = -5


class FOpenError(StreamError):
    """A file could not be opened."""
    code = -6


class FCreateError(StreamError):
    """A file could not be created."""
    code = -7


class OutOfMemoryError(Error, MemoryError):
    """The library ran out of memory."""
    code = -8


class InvalidArgumentError(Error, ValueError):
    """An argument out of range (a size, a mode, a row of the table)."""
    code = -9


class MinSizeError(Error, ValueError):
    """Fewer than 8 bytes to process; nothing was done."""
    code = -11


class ModSizeError(Error, ValueError):
    """The size is not a multiple of 8 bytes; nothing was done."""
    code = -12


class CipherFailure(Error):
    """A failure was caught while processing (for instance an IV that is not set)."""
    code = -13


class FileError(Error, OSError):
    """A file operation failed without a more specific reason."""
    code = -14


class UnknownError(Error):
    """A failure of no known kind."""
    code = -15


class FormatError(Error, ValueError):
    """A file in the byte form is damaged, truncated, or was deciphered with a wrong key."""
    code = -100


class LibraryNotFoundError(Error, OSError):
    """The shared library could not be loaded; the message names every place tried."""
    code = -101


_BY_CODE: Dict[int, Type[Error]] = {
    -1: Error,
    -2: ConvertError,
    -3: StreamError,
    -4: ReadError,
    -5: WriteError,
    -6: FOpenError,
    -7: FCreateError,
    -8: OutOfMemoryError,
    -9: InvalidArgumentError,
    -11: MinSizeError,
    -12: ModSizeError,
    -13: CipherFailure,
    -14: FileError,
    -15: UnknownError,
}


def error_for(code: int, message: str) -> Error:
    """The exception of the kind that a status code of the C interface names."""
    return _BY_CODE.get(code, UnknownError)(message, code)
