"""Export to the age file format (age-encryption.org/v1) through norvane_age, the age writer
beside the norvane libraries: X25519 recipients ("age1...", as age-keygen prints them) or one
passphrase, ChaCha20-Poly1305 in 64 KiB chunks, a header MAC, optionally age's PEM armor. Any
age client decrypts the result and detects tampering.

The library is found through the environment variable NORVANE_AGE_LIBRARY (the library
file), then a copy beside this package, then beside the norvane library in use, then the
system's loader (libnorvane_age). It is not built for Windows. See docs/migration.md.
"""

from __future__ import annotations

import hashlib
import os
import sys
import tempfile
import threading
from pathlib import Path
from typing import IO, Any, List, NamedTuple, NoReturn, Optional, Sequence, Union

from . import _native
from ._errors import Error, InvalidArgumentError, LibraryNotFoundError

#: The environment variable that names the age library file to load.
ENVIRONMENT_VARIABLE = "NORVANE_AGE_LIBRARY"

PathLike = Union[str, "os.PathLike[str]"]

_NAMES = {
    "darwin": ["libnorvane_age.dylib", "libnorvane_age.2.dylib"],
}.get(sys.platform, ["libnorvane_age.so", "libnorvane_age.so.2"])


class AgeError(Error):
    """A failure reported by the age writer (an unusable recipient, a libcrypto failure)."""


class RecipientError(AgeError, ValueError):
    """Not a usable X25519 recipient ("age1...")."""


class PlainTextMismatchError(AgeError, ValueError):
    """The deciphered text's SHA-1 differs from the one expected: most likely a wrong key."""


_CODES = {-20: RecipientError, -9: InvalidArgumentError, -23: AgeError}

_loaded: Optional[str] = None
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


def library() -> str:
    """Loads the age library (once); its file or name. LibraryNotFoundError when there is none
    or it lacks a call."""
    global _loaded
    with _load_lock:
        if _loaded is not None:
            return _loaded
        problems = []
        for candidate in _candidates():
            try:
                _native.load_age(candidate)
            except OSError as error:
                problems.append(f"{candidate}: {error}")
                continue
            except LookupError as missing:
                raise LibraryNotFoundError(
                    f"{candidate} is not the norvane age library: it lacks {missing.args[0]}",
                    -1) from None
            _loaded = candidate
            return candidate
        raise LibraryNotFoundError(
            "the norvane age library was not found (set " + ENVIRONMENT_VARIABLE + "): " +
            "; ".join(problems), -1)


def _text_of(value: Union[str, bytes, bytearray, memoryview], what: str) -> Any:
    if isinstance(value, (str, bytes, bytearray, memoryview)):
        return value
    raise TypeError(f"{what} must be str or bytes-like, not {type(value).__name__}")


def _age_failure(error: BaseException) -> NoReturn:
    """Raises the age writer's failure (a package Error of the norvane library's codes) as the
    age module's own kind."""
    if isinstance(error, Error) and type(error) is not InvalidArgumentError:
        raise _CODES.get(error.code, AgeError)(error.message, error.code) from None
    raise error


def check_recipient(recipient: str) -> None:
    """Raises RecipientError unless recipient is an X25519 recipient ("age1...")."""
    library()
    try:
        _native.age_recipient_check(_text_of(recipient, "recipient"))
    except Error as error:
        _age_failure(error)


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
    client refuses. A writer is used by one thread at a time (a lock holds calls apart, close
    included); it cannot be copied or pickled. An exception raised by the sink's write() fails
    the call and reaches its caller unchanged."""

    _handle: Optional[_native.Handle] = None

    def __init__(self, sink: IO[bytes], *, recipients: Sequence[str] = (),
                 passphrase: Union[str, bytes, None] = None, work_factor: int = 0,
                 armor: bool = False) -> None:
        library()
        # Re-entrant, so that a sink that closes its own writer is refused, not deadlocked.
        self._lock = threading.RLock()
        if isinstance(recipients, (str, bytes)):
            raise TypeError("recipients must be a sequence of str")
        if passphrase is not None:
            _text_of(passphrase, "passphrase")
            if isinstance(work_factor, bool) or not isinstance(work_factor, int) or \
                    not 0 <= work_factor <= 22:
                raise InvalidArgumentError("the work factor must be 0 (age's) to 22", -9)
        handle = self._handle = self._create(sink)
        try:
            for recipient in recipients:
                self._run(handle, 0, _text_of(recipient, "recipient"))
            if passphrase is not None:
                self._run(handle, 1, passphrase, work_factor)
            self._run(handle, 2, bool(armor))
            self._run(handle, 3)
        except BaseException:
            self.close()
            raise

    @staticmethod
    def _create(sink: IO[bytes]) -> _native.Handle:
        try:
            return _native.age_writer_create(sink)
        except Error as error:
            _age_failure(error)

    @staticmethod
    def _run(handle: _native.Handle, what: int, *arguments: Any) -> None:
        try:
            _native.age_writer(handle, what, *arguments)
        except Error as error:
            _age_failure(error)

    def _live(self) -> _native.Handle:
        handle = self._handle
        if handle is None or handle.closed:
            raise InvalidArgumentError("the age writer is closed", -9)
        return handle

    def write(self, data: Union[bytes, bytearray, memoryview]) -> None:
        """Takes the next piece of the plain text (read in place)."""
        if isinstance(data, str):
            raise TypeError("a bytes-like object is required, not 'str'")
        with self._lock:
            self._run(self._live(), 4, data)

    def finish(self) -> None:
        """Writes the end of the file; the output is complete when this returns."""
        with self._lock:
            self._run(self._live(), 5)

    def close(self) -> None:
        """Wipes and frees the writer (the output stays as written); waits for a call of
        another thread to end first."""
        lock = getattr(self, "_lock", None)
        if lock is None:
            return
        with lock:
            handle = self._handle
            if handle is not None:
                handle.close()  # refused from a callback of this writer's own call
                self._handle = None

    def __enter__(self) -> "AgeWriter":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __reduce_ex__(self, protocol: Any) -> NoReturn:
        raise TypeError("cannot pickle 'AgeWriter' object")

    def __copy__(self) -> NoReturn:
        raise TypeError("'AgeWriter' objects cannot be copied")

    def __deepcopy__(self, memo: Any) -> NoReturn:
        self.__copy__()


class ExportResult(NamedTuple):
    """What an export read: the plain text's size, its SHA-1 (hex), as sha1sum prints it, and
    what confirmed the key: "fill" (the legacy file's fill deciphered to zero), "digest" (the
    SHA-1 was expect_sha1) or "none" (nothing: a wrong key gives garbage without a word)."""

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
    from .files import KEY_CHECKS, seekable_copy, sha1_of_hex

    expect = None
    if expect_sha1 is not None:
        if not isinstance(expect_sha1, str):
            raise ValueError("expect_sha1 must be 40 hex digits")
        expect = sha1_of_hex(expect_sha1)
    if isinstance(key, str):
        raise TypeError("a bytes-like object is required, not 'str'")
    target_path = Path(os.fspath(target))
    folder = target_path.parent or Path(".")
    prefix = "." + _cut(target_path.name, 200) + "."
    with open(source, "rb") as legacy:
        copy: Optional[IO[bytes]] = None
        if not _is_regular(legacy.fileno()):
            copy = seekable_copy(legacy, str(folder))
        reading = copy or legacy
        try:
            first = os.pread(reading.fileno(), 4096, 0)
            expected_size = _native.text_length(first, key)
            if expected_size is None and len(first) < 4096:
                expected_size = 0  # no header in the whole input: the empty text (or blanks)
            handle, temporary = tempfile.mkstemp(prefix=prefix, suffix=".part", dir=folder)
            try:
                with os.fdopen(handle, "wb") as output:
                    with AgeWriter(output, recipients=recipients, passphrase=passphrase,
                                   work_factor=work_factor, armor=armor) as writer:
                        sink = _AgeSink(writer)
                        checked = _native.decrypt_stream(reading.fileno(), sink, key, None)
                        writer.finish()
                    output.flush()
                    os.fsync(output.fileno())
                if expected_size is None or sink.position != expected_size:
                    raise AgeError(f"{os.fspath(source)}: {sink.position} bytes of text were "
                                   f"written, not the {expected_size} that its header gives",
                                   -23)
                result = ExportResult(sink.position, sink.digest.hexdigest(),
                                      KEY_CHECKS[checked])
                if expect is not None:
                    if result.sha1 != expect.hex():
                        raise PlainTextMismatchError(
                            f"{os.fspath(source)}: the plain text's SHA-1 is {result.sha1}, "
                            f"not {expect.hex()} (a wrong key?)", -9)
                    result = result._replace(key_check="digest")
                os.replace(temporary, target_path)
                return result
            except BaseException:
                try:
                    os.unlink(temporary)
                except FileNotFoundError:
                    pass
                raise
        finally:
            if copy is not None:
                copy.close()


def _is_regular(fd: int) -> bool:
    import stat

    return stat.S_ISREG(os.fstat(fd).st_mode)


def _cut(name: str, limit: int) -> str:
    """name cut to at most limit bytes of UTF-8 (as the file system counts a name's length),
    on a character boundary."""
    encoded = os.fsencode(name)
    if len(encoded) <= limit:
        return name
    while limit > 0 and encoded[limit] & 0xC0 == 0x80:  # inside a character: back to its start
        limit -= 1
    return os.fsdecode(encoded[:limit])
