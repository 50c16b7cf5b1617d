"""Export to the age file format (age-encryption.org/v1) through norvane_age, the age writer
beside the norvane libraries: X25519 recipients ("age1...", as age-keygen prints them) or one
passphrase, ChaCha20-Poly1305 in 64 KiB chunks, a header MAC, optionally age's PEM armor. Any
age client decrypts the result and detects tampering.

The library is found through the environment variable NORVANE_AGE_LIBRARY (the library
file), then a copy beside this package, then beside the norvane library in use, then the
system's loader (libnorvane_age). It is not built for Windows. See docs/migration.md.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import hashlib
import os
import sys
import tempfile
import threading
from pathlib import Path
from typing import IO, Any, Callable, Iterable, List, NamedTuple, Optional, Sequence, Union

from ._errors import Error, InvalidArgumentError, LibraryNotFoundError

#: The environment variable that names the age library file to load.
ENVIRONMENT_VARIABLE = "NORVANE_AGE_LIBRARY"

PathLike = Union[str, "os.PathLike[str]"]

_NAMES = {
    "darwin": ["libnorvane_age.dylib", "libnorvane_age.1.dylib"],
}.get(sys.platform, ["libnorvane_age.so", "libnorvane_age.so.1"])


class AgeError(Error):
    """A failure reported by the age writer (an unusable recipient, a libcrypto failure)."""


class RecipientError(AgeError, ValueError):
    """Not a usable X25519 recipient ("age1...")."""


class PlainTextMismatchError(AgeError, ValueError):
    """The deciphered text's SHA-1 differs from the one expected: most likely a wrong key."""


_CODES = {-20: RecipientError, -9: InvalidArgumentError, -23: AgeError}

_WRITE_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint8),
                             ctypes.c_size_t)

_PROTOTYPES = {
    "nv_age_status_name": (ctypes.c_char_p, [ctypes.c_int]),
    "nv_age_last_error_code": (ctypes.c_int, []),
    "nv_age_last_error_message": (ctypes.c_char_p, []),
    "nv_age_api_version": (ctypes.c_int, []),
    "nv_age_recipient_check": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t]),
    "nv_age_writer_create": (ctypes.c_int, [ctypes.POINTER(ctypes.c_void_p)]),
    "nv_age_writer_destroy": (ctypes.c_int, [ctypes.c_void_p]),
    "nv_age_writer_add_recipient": (ctypes.c_int,
                                    [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]),
    "nv_age_writer_set_passphrase": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p,
                                                    ctypes.c_size_t, ctypes.c_int]),
    "nv_age_writer_set_armor": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int]),
    "nv_age_writer_start": (ctypes.c_int, [ctypes.c_void_p, _WRITE_FN, ctypes.c_void_p]),
    "nv_age_writer_write": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]),
    "nv_age_writer_finish": (ctypes.c_int, [ctypes.c_void_p]),
}

_loaded: Optional[ctypes.CDLL] = None
_load_lock = threading.Lock()


def _candidates() -> List[str]:
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        return [named]
    found: List[str] = []
    here = Path(__file__).resolve().parent
    found += [str(here / name) for name in _NAMES if (here / name).exists()]
    try:
        from . import _lib
        beside = Path(_lib.library_path()).resolve().parent
        found += [str(beside / name) for name in _NAMES if (beside / name).exists()]
    except Error:
        pass
    found += _NAMES[::-1]
    return found


def library() -> ctypes.CDLL:
    """The loaded age library; LibraryNotFoundError when there is none or it lacks a call."""
    global _loaded
    with _load_lock:
        if _loaded is not None:
            return _loaded
        problems = []
        for candidate in _candidates():
            try:
                lib = ctypes.CDLL(candidate)
            except OSError as error:
                problems.append(f"{candidate}: {error}")
                continue
            for name, (result, arguments) in _PROTOTYPES.items():
                try:
                    function = getattr(lib, name)
                except AttributeError:
                    raise LibraryNotFoundError(
                        f"{candidate} is not the norvane age library: it lacks {name}", -1)
                function.restype = result
                function.argtypes = arguments
            _loaded = lib
            return lib
        raise LibraryNotFoundError(
            "the norvane age library was not found (set " + ENVIRONMENT_VARIABLE + "): " +
            "; ".join(problems), -1)


def _check(status: int) -> None:
    if status == 0:
        return
    lib = library()
    message = (lib.nv_age_last_error_message() or b"").decode("utf-8", "replace")
    raise _CODES.get(status, AgeError)(message, status)


def _bytes_of(value: Union[str, bytes, bytearray, memoryview], what: str) -> bytes:
    if isinstance(value, str):
        return value.encode("utf-8")
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise TypeError(f"{what} must be str or bytes-like, not {type(value).__name__}")


def check_recipient(recipient: str) -> None:
    """Raises RecipientError unless recipient is an X25519 recipient ("age1...")."""
    text = _bytes_of(recipient, "recipient")
    _check(library().nv_age_recipient_check(text, len(text)))


def read_recipients_file(path: PathLike) -> List[str]:
    """The recipients of a recipients file as age reads one: one per line, blank lines and
    lines starting with "#" skipped."""
    recipients = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if line and not line.startswith("#"):
                recipients.append(line)
    return recipients


class AgeWriter:
    """Writes one age file to a binary file object, piece by piece, in fixed memory.

    Give either recipients or a passphrase. write() takes the plain text; finish() writes the
    last chunk. What was written before a failure is an incomplete age file that every age
    client refuses. A writer is used by one thread at a time (a lock holds calls apart)."""

    def __init__(self, sink: IO[bytes], *, recipients: Sequence[str] = (),
                 passphrase: Union[str, bytes, None] = None, work_factor: int = 0,
                 armor: bool = False) -> None:
        lib = library()
        self._lock = threading.Lock()
        self._sink = sink
        self._failure: Optional[BaseException] = None
        handle = ctypes.c_void_p()
        _check(lib.nv_age_writer_create(ctypes.byref(handle)))
        self._handle: Optional[ctypes.c_void_p] = handle
        try:
            if isinstance(recipients, (str, bytes)):
                raise TypeError("recipients must be a sequence of str")
            for recipient in recipients:
                text = _bytes_of(recipient, "recipient")
                _check(lib.nv_age_writer_add_recipient(handle, text, len(text)))
            if passphrase is not None:
                secret = _bytes_of(passphrase, "passphrase")
                if not isinstance(work_factor, int) or not 0 <= work_factor <= 22:
                    raise InvalidArgumentError("the work factor must be 0 (age's) to 22", -9)
                _check(lib.nv_age_writer_set_passphrase(handle, secret, len(secret),
                                                        work_factor))
            _check(lib.nv_age_writer_set_armor(handle, 1 if armor else 0))
            self._callback = _WRITE_FN(self._write_out)
            _check(lib.nv_age_writer_start(handle, self._callback, None))
        except BaseException:
            self.close()
            raise

    def _write_out(self, _context: Any, data: Any, length: int) -> int:
        try:
            self._sink.write(ctypes.string_at(data, length))
            return 0
        except BaseException as error:  # reported by the call that wrote
            self._failure = error
            return -1

    def _call(self, function: Callable[..., int], *arguments: Any) -> None:
        if self._handle is None:
            raise ValueError("the age writer is closed")
        status = function(self._handle, *arguments)
        if self._failure is not None:
            failure, self._failure = self._failure, None
            raise failure
        _check(status)

    def write(self, data: Union[bytes, bytearray, memoryview]) -> None:
        """Takes the next piece of the plain text."""
        piece = bytes(data)
        with self._lock:
            self._call(library().nv_age_writer_write, piece, len(piece))

    def finish(self) -> None:
        """Writes the end of the file; the output is complete when this returns."""
        with self._lock:
            self._call(library().nv_age_writer_finish)

    def close(self) -> None:
        """Wipes and frees the writer (the output stays as written)."""
        handle, self._handle = getattr(self, "_handle", None), None
        if handle is not None:
            library().nv_age_writer_destroy(handle)

    def __enter__(self) -> "AgeWriter":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()


class ExportResult(NamedTuple):
    """What an export read: the plain text's size and its SHA-1 (hex), as sha1sum prints it,
    and what confirmed the key: "fill" (the fill bytes), "digest" (expect_sha1) or "none"."""

    plain_size: int
    sha1: str
    key_check: str = "none"


class _AgeSink:
    """The output side of the legacy decipher: each piece of plain text goes to the SHA-1 and
    the age writer, and nowhere else."""

    def __init__(self, writer: AgeWriter) -> None:
        self.writer = writer
        self.digest = hashlib.sha1()
        self.position = 0

    def read_into(self, view: memoryview) -> int:
        raise OSError("the age sink cannot be read")

    def write(self, view: memoryview) -> int:
        self.digest.update(view)
        self.writer.write(view)
        self.position += len(view)
        return len(view)

    def seek(self, offset: int, origin: int) -> int:
        if (origin, offset) in ((1, 0), (2, 0)) or (origin == 0 and offset == self.position):
            return self.position
        raise OSError("the age sink cannot seek")

    def size(self) -> int:
        return self.position

    def set_size(self, size: int) -> None:
        if size != self.position:
            raise OSError("the age sink cannot be resized")


def export_file(source: PathLike, target: PathLike, key: Union[str, bytes, bytearray],
                *, recipients: Sequence[str] = (), passphrase: Union[str, bytes, None] = None,
                work_factor: int = 0, armor: bool = False,
                expect_sha1: Optional[str] = None) -> ExportResult:
    """Deciphers the legacy file source (byte form or printable line) with its key and writes
    the plain text as the age file target, for recipients or a passphrase. The plain text
    never reaches the disk; target is written to a temporary file beside it (mode 0600) and
    renamed over it only when complete and, with expect_sha1, only when the plain text's SHA-1
    is the one given (PlainTextMismatchError otherwise: a wrong key that the legacy format
    cannot detect). Raises the package's FormatError kinds for a damaged legacy file."""
    from . import _lib
    from ._buffers import readable
    from .cipher import _FileObjectStream, _StreamAdapter

    if expect_sha1 is not None:
        expect = expect_sha1.strip().lower()
        if len(expect) != 40 or any(c not in "0123456789abcdef" for c in expect):
            raise ValueError("expect_sha1 must be 40 hex digits")
    key_data, key_size = readable(key)
    target_path = Path(os.fspath(target))
    handle, temporary = tempfile.mkstemp(prefix="." + target_path.name[:200] + ".",
                                         suffix=".part", dir=target_path.parent or ".")
    try:
        with open(source, "rb") as legacy, os.fdopen(handle, "wb") as output:
            with AgeWriter(output, recipients=recipients, passphrase=passphrase,
                           work_factor=work_factor, armor=armor) as writer:
                sink = _AgeSink(writer)
                reader = _StreamAdapter(_FileObjectStream(legacy))
                writer_side = _StreamAdapter(sink)
                status = _lib.lib().nv_decrypt_stream(ctypes.byref(reader.callbacks),
                                                      ctypes.byref(writer_side.callbacks),
                                                      key_data, key_size)
                reader.finish(0)
                writer_side.finish(status)
                writer.finish()
            output.flush()
            os.fsync(output.fileno())
        sha1 = sink.digest.hexdigest()
        if expect_sha1 is not None and sha1 != expect:
            raise PlainTextMismatchError(
                f"{os.fspath(source)}: the plain text's SHA-1 is {sha1}, not {expect}"
                " (a wrong key?)", -9)
        check = "digest" if expect_sha1 is not None else "fill" if sink.position % 8 else "none"
        result = ExportResult(sink.position, sha1, check)
        os.replace(temporary, target_path)
        return result
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise
