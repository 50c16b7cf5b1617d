"""The package's exceptions: norvane.Error and one subclass per status code of the C
interface (norvane_c.h's NV_E_* codes; tests/python/test_declarations.py checks the table
against the header), each also a subclass of the built-in exception Python code expects."""

from __future__ import annotations

import errno
import os
import stat
from typing import Dict, Optional, Type, Union


class Error(Exception):
    """A failure reported by the norvane library; ``message`` is the library's own text and
    ``code`` the status of the C interface (``status`` its name)."""

    code: int = -1
    status: str = "NV_E_EXCEPTION"

    def __init__(self, message: str, code: Optional[int] = None) -> None:
        super().__init__(message)
        self.message = message
        if code is not None:
            self.code = code

    def __str__(self) -> str:
        return self.message


class LibraryException(Error, ValueError):
    """The library's general exception: a key of the wrong length, a damaged printable line,
    a hash or cipher that is not initialised ("SHA1: Not initialized")."""

    code = -1
    status = "NV_E_EXCEPTION"


class ConvertError(Error, ValueError):
    """An integer in a text did not convert (a damaged printable line)."""

    code = -2
    status = "NV_E_CONVERT"


class StreamError(Error, OSError):
    """A stream could not be positioned or resized."""

    code = -3
    status = "NV_E_STREAM"


class ReadError(StreamError):
    """Fewer bytes than needed could be read."""

    code = -4
    status = "NV_E_READ"


class WriteError(StreamError):
    """Fewer bytes than needed could be written."""

    code = -5
    status = "NV_E_WRITE"


class FOpenError(StreamError):
    """A file could not be opened; ``errno``, ``strerror`` and ``filename`` (the name as the
    caller gave it) tell why, as for the OSError that open() raises. Each is also the
    built-in exception of its reason: FileNotFoundError for a missing file, PermissionError,
    IsADirectoryError, ...; a pipe or FIFO, which the library's own file stream cannot
    position, is said so."""

    code = -6
    status = "NV_E_FOPEN"


class FCreateError(StreamError):
    """A file could not be created."""

    code = -7
    status = "NV_E_FCREATE"


class OutOfMemoryError(Error, MemoryError):
    """The library ran out of memory."""

    code = -8
    status = "NV_E_NO_MEMORY"


class InvalidArgumentError(Error, ValueError):
    """An argument out of range (a size, a mode, a position, a row of the table), or an
    operation on a closed object."""

    code = -9
    status = "NV_E_INVALID_ARGUMENT"


class BufferTooSmallError(Error, ValueError):
    """An output buffer was too small (the package sizes its own, so this means a fault)."""

    code = -10
    status = "NV_E_BUFFER_TOO_SMALL"


class MinSizeError(Error, ValueError):
    """Fewer than 8 bytes to process; nothing was done."""

    code = -11
    status = "NV_E_MIN_SIZE"


class ModSizeError(Error, ValueError):
    """The size is not a multiple of 8 bytes; nothing was done."""

    code = -12
    status = "NV_E_MOD_SIZE"


class CipherFailure(Error):
    """A failure was caught while processing (for instance an IV that is not set)."""

    code = -13
    status = "NV_E_CIPHER_FAILURE"


class FileError(Error, OSError):
    """A file operation failed without a more specific reason."""

    code = -14
    status = "NV_E_FILE"


class UnknownError(Error):
    """A failure of no known kind."""

    code = -15
    status = "NV_E_UNKNOWN"


class FormatError(Error, ValueError):
    """A file in the byte form or a printable line is damaged, truncated, or was deciphered
    with a wrong key: the base of one class per check of the library's codec (NV_E_FORMAT_*),
    each raised with the codec's message."""

    code = -16
    status = "NV_E_FORMAT_VERSION"  # the first of them; each subclass has its own


class FormatVersionError(FormatError):
    """The byte form's version field is not 1."""

    code = -16
    status = "NV_E_FORMAT_VERSION"


class FormatModeError(FormatError):
    """The header's mode byte is none of the modes."""

    code = -17
    status = "NV_E_FORMAT_MODE"


class FormatReservedError(FormatError):
    """The header's reserved bytes are not zero."""

    code = -18
    status = "NV_E_FORMAT_RESERVED"


class FormatLengthError(FormatError):
    """The stored length is negative or beyond the data."""

    code = -19
    status = "NV_E_FORMAT_LENGTH"


class FormatTruncatedError(FormatError):
    """The input ends inside the header or the IV; a line has too few data characters."""

    code = -20
    status = "NV_E_FORMAT_TRUNCATED"


class FormatTrailingError(FormatError):
    """Bytes after the byte form; a line has too many characters."""

    code = -21
    status = "NV_E_FORMAT_TRAILING"


class FormatFillError(FormatError):
    """The fill did not decipher to zero: a wrong key or changed data."""

    code = -22
    status = "NV_E_FORMAT_FILL"


class FormatLineHeaderError(FormatError):
    """A line whose header is not the line prefix and four numbers."""

    code = -23
    status = "NV_E_FORMAT_LINE_HEADER"


class FormatLineSizeError(FormatError):
    """The line's size field does not fit its byte form."""

    code = -24
    status = "NV_E_FORMAT_LINE_SIZE"


class FormatTooLongError(FormatError):
    """A text too long for the form."""

    code = -25
    status = "NV_E_FORMAT_TOO_LONG"


class FormatSequenceError(FormatError):
    """Codec calls out of order (the package makes none: this means a fault)."""

    code = -26
    status = "NV_E_FORMAT_SEQUENCE"


class FormatUnknownError(FormatError):
    """Neither the byte form nor a printable line."""

    code = -27
    status = "NV_E_FORMAT_UNKNOWN"


class DigestMismatchError(Error, ValueError):
    """The deciphered text's SHA-1 is not the one expected: most likely a wrong key."""

    code = -28
    status = "NV_E_DIGEST_MISMATCH"


class LibraryNotFoundError(Error, OSError):
    """The shared library could not be loaded, or the file loaded is not a norvane library;
    the message names every place tried, or the symbol that is missing."""

    code = -101
    status = ""  # the package's own


#: The class of each status code of the C interface.
BY_CODE: Dict[int, Type[Error]] = {
    cls.code: cls
    for cls in (LibraryException, ConvertError, StreamError, ReadError, WriteError, FOpenError,
                FCreateError, OutOfMemoryError, InvalidArgumentError, BufferTooSmallError,
                MinSizeError, ModSizeError, CipherFailure, FileError, UnknownError,
                FormatVersionError, FormatModeError, FormatReservedError, FormatLengthError,
                FormatTruncatedError, FormatTrailingError, FormatFillError,
                FormatLineHeaderError, FormatLineSizeError, FormatTooLongError,
                FormatSequenceError, FormatUnknownError, DigestMismatchError)
}


def _fopen_kind(base: Type[OSError], name: str) -> Type[FOpenError]:
    kind = type(name, (FOpenError, base), {"__doc__": FOpenError.__doc__,
                                            "__module__": __name__})
    return kind


#: FOpenError as the built-in exception of each reason that a file could not be opened.
_FOPEN_KINDS: Dict[int, Type[FOpenError]] = {}
for _number, _base in ((errno.ENOENT, FileNotFoundError), (errno.EACCES, PermissionError),
                       (errno.EPERM, PermissionError), (errno.EISDIR, IsADirectoryError),
                       (errno.ENOTDIR, NotADirectoryError), (errno.EEXIST, FileExistsError)):
    _FOPEN_KINDS[_number] = _fopen_kind(_base, "FOpenError")

CLOSED_MESSAGE = "operation on a closed norvane object"


def closed() -> InvalidArgumentError:
    """The error of every call on an object after its close()."""
    return InvalidArgumentError(CLOSED_MESSAGE)


def error_for(code: int, message: str, filename: Optional[Union[str, bytes]] = None) -> Error:
    """The exception of the kind that a status code of the C interface names. For a file that
    could not be opened, filename (when given) is tried again to learn the system's reason."""
    cls = BY_CODE.get(code, UnknownError)
    reason: Optional[OSError] = None
    if cls is FOpenError and filename is not None:
        reason = _open_reason(filename)
        if reason is not None and reason.errno in _FOPEN_KINDS:
            cls = _FOPEN_KINDS[reason.errno]
    error = cls(message, code)
    if isinstance(error, OSError) and filename is not None:
        error.filename = filename
        if reason is not None:
            error.errno, error.strerror = reason.errno, reason.strerror
            if reason.errno == errno.ESPIPE:
                error.message = (f"{os.fsdecode(filename)} is a pipe or FIFO: it is read once, "
                                 "as it comes, and cannot be worked on in place")
    return error


def _open_reason(filename: Union[str, bytes]) -> Optional[OSError]:
    """Why the named file cannot be opened for reading and writing and positioned (the
    library's own file stream), as the system says; None when it can."""
    try:
        info = os.stat(filename)
        if stat.S_ISFIFO(info.st_mode) or stat.S_ISSOCK(info.st_mode):
            return OSError(errno.ESPIPE, os.strerror(errno.ESPIPE))
        os.close(os.open(filename, os.O_RDWR | getattr(os, "O_NONBLOCK", 0)))
    except OSError as failure:
        return failure
    return None
