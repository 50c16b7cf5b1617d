"""Whole files in the byte form of `norvane encrypt`, through the library's codec (the
format itself is the library's: docs/file-formats.md).

Both helpers work in fixed memory, write the target all or nothing (a temporary file beside
it, renamed over it only on success) and never write the plain text of an encryption to
disk. decrypt_file also reads a file that holds a printable line (`norvane encrypt
--armor`). Long calls release the interpreter's lock and check for signals between pieces:
Ctrl-C raises KeyboardInterrupt and leaves no target."""

from __future__ import annotations

import dataclasses
import os
import stat
from typing import IO, Any, Callable, Optional, Union

from . import _native
from ._buffers import Buffer, PathLike, TextLike, path_bytes, wipe
from ._errors import InvalidArgumentError
from .blowfish import Blowfish
from .cipher import Mode, _mode_of

#: What a source that cannot seek (a pipe) is read in: the spool's piece.
_PIECE = 1 << 16

#: What confirmed the key of a deciphered text, by the C interface's NV_KEY_* value.
KEY_CHECKS = {0: "none", 1: "fill", 2: "digest"}


@dataclasses.dataclass(frozen=True)
class DecryptResult:
    """What decrypt_file wrote: ``size``, the text's bytes, and ``key_check``, what confirmed
    the key: "fill" (the fill deciphered to zero), "digest" (the text's SHA-1 was the one
    expected) or "none" (a text of a multiple of 8 bytes without an expected digest: a wrong
    key would have given garbage without a word)."""

    size: int
    key_check: str


def _is_chained(mode: int) -> bool:
    """Whether the library stores an IV behind the data in mode; InvalidArgumentError for a
    mode the library does not know."""
    return bool(_native.mode_is_chained(mode))


def _replace_atomically(target: bytes, write: Callable[[IO[bytes]], None]) -> None:
    """Runs write(file) on a new temporary file beside target (open for reading and writing)
    and renames it over target only when write returned; on any failure the temporary file is
    removed. An existing target keeps its permissions; a new one gets those of open() under
    the umask."""
    target_path = os.fsdecode(target)
    folder = os.path.dirname(os.path.abspath(target_path))
    prefix = "." + os.path.basename(target_path) + ".norvane-"
    import tempfile  # here only, as the interpreter's memory goes: few callers need it

    try:
        handle, temporary = tempfile.mkstemp(prefix=prefix, dir=folder)
    except OSError as error:
        # The caller's name, not the temporary one, as open() of the target would say.
        raise type(error)(error.errno, error.strerror, os.fsdecode(target)) from None
    try:
        with os.fdopen(handle, "r+b") as output:
            write(output)
            output.flush()
            os.fsync(output.fileno())
        try:
            mode = os.stat(target_path).st_mode & 0o7777
        except FileNotFoundError:
            umask = os.umask(0)
            os.umask(umask)
            mode = 0o666 & ~umask
        os.chmod(temporary, mode)
        os.replace(temporary, target_path)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise


def _caller_name(path: PathLike) -> Union[str, bytes]:
    """The name as the caller gave it (str for str, bytes for bytes), for messages."""
    return os.fspath(path)


def _open_source(path: PathLike) -> IO[bytes]:
    """The source opened for reading; the OSError of open() names the caller's name."""
    name = path_bytes(path)
    try:
        return open(name, "rb")
    except OSError as error:
        raise type(error)(error.errno, error.strerror, _caller_name(path)) from None


class _Spool:
    """The text of a source that cannot seek, kept on disk under a throwaway Blowfish key
    (random, held in memory only) so that the codec can be told the text's length before it
    reads it, with neither the plain text on disk nor the whole text in memory. Read back in
    the pieces it was written in, since a CBC chain is cut at the same places both ways."""

    def __init__(self, source: Any, folder: str) -> None:
        import tempfile

        self.file: Any = tempfile.TemporaryFile(dir=folder)
        self.cipher = Blowfish(os.urandom(16), os.urandom(8))
        self.length = 0
        piece = bytearray(_PIECE)
        view = memoryview(piece)
        try:
            while True:
                got = 0
                while got < _PIECE:
                    count = source.readinto(view[got:])
                    if not count:
                        break
                    got += count
                if got == 0:
                    break
                self.cipher.encrypt_cbc(view[:got], out=view[:got])
                self.file.write(view[:got])
                self.length += got
                if got < _PIECE:
                    break
        finally:
            wipe(piece)
        self.file.seek(0)
        self.cipher.reset()
        self.piece = bytearray(_PIECE)
        self.held = memoryview(self.piece)[:0]  # deciphered bytes not yet handed out
        self.pos = 0

    def read_into(self, view: memoryview) -> int:
        if not self.held:
            got = self.file.readinto(self.piece)
            if not got:
                return 0
            self.held = memoryview(self.piece)[:got]
            self.cipher.decrypt_cbc(self.held, out=self.held)
        count = min(len(view), len(self.held))
        view[:count] = self.held[:count]
        self.held = self.held[count:]
        self.pos += count
        return count

    def write(self, view: memoryview) -> int:
        raise OSError("the spool is read only")

    def seek(self, offset: int, origin: int) -> int:
        if (offset, origin) != (0, os.SEEK_CUR):
            raise OSError("the spool does not seek")
        return self.pos

    def size(self) -> int:
        return self.length

    def set_size(self, size: int) -> None:
        raise OSError("the spool is read only")

    def close(self) -> None:
        self.held.release()
        wipe(self.piece)
        self.cipher.close()
        self.file.close()


def seekable_copy(source: IO[bytes], folder: str) -> IO[bytes]:
    """A cipher text read from a source that cannot seek (a pipe), copied as it is into an
    unnamed temporary file in folder (it is cipher text: nothing secret reaches the disk), at
    its start, so that the codec can read its size and its stored IV."""
    import shutil
    import tempfile

    copy = tempfile.TemporaryFile(dir=folder)
    try:
        shutil.copyfileobj(source, copy, _PIECE)
        copy.seek(0)
    except BaseException:
        copy.close()
        raise
    return copy


def encrypt_file(source: PathLike, target: PathLike, key: TextLike,
                 mode: Union[Mode, int, str] = Mode.CBC,
                 iv: Optional[Buffer] = None) -> None:
    """Enciphers the file source into target in the byte form, as `norvane encrypt` does.
    Without iv a chained mode draws a fresh one from os.urandom (never all zero); give iv only
    to reproduce a known output. ECB uses none. target may be source (replaced atomically).
    source may be a pipe or another file that cannot seek (its text is then spooled beside
    the target, enciphered under a throwaway key, to learn its length first)."""
    target_name = path_bytes(target)
    path_bytes(source)
    mode_value = _mode_of(mode)
    chained = _is_chained(mode_value)
    iv_data: Optional[Buffer] = None
    if chained:
        if iv is None:
            iv_data = bytes(8)
            while not any(iv_data):
                iv_data = os.urandom(8)
        else:
            if memoryview(iv).nbytes != 8:
                raise InvalidArgumentError("the IV must be 8 bytes")
            iv_data = bytes(iv)
    from ._lib import FORM_BYTES

    with _open_source(source) as input_file:
        info = os.fstat(input_file.fileno())
        if stat.S_ISREG(info.st_mode):
            def write(output: IO[bytes]) -> None:
                _native.encrypt_stream(input_file.fileno(), info.st_size, output.fileno(),
                                       FORM_BYTES, mode_value, iv_data, key)

            _replace_atomically(target_name, write)
            return
        folder = os.path.dirname(os.path.abspath(os.fsdecode(target_name)))
        spool = _Spool(input_file, folder)
    try:
        def write_spooled(output: IO[bytes]) -> None:
            _native.encrypt_stream(spool, spool.length, output.fileno(), FORM_BYTES,
                                   mode_value, iv_data, key)

        _replace_atomically(target_name, write_spooled)
    finally:
        spool.close()


def sha1_of_hex(expect_sha1: Optional[Union[str, Buffer]]) -> Optional[bytes]:
    """An expected SHA-1 as 20 bytes: 40 hex digits (str, surrounding blanks allowed) or 20
    bytes; None for None. ValueError for anything else (an empty value included)."""
    if expect_sha1 is None:
        return None
    if isinstance(expect_sha1, str):
        text = expect_sha1.strip().lower()
        if len(text) != 40 or any(c not in "0123456789abcdef" for c in text):
            raise ValueError("expect_sha1 must be 40 hex digits")
        return bytes.fromhex(text)
    digest = bytes(expect_sha1)
    if len(digest) != 20:
        raise ValueError("expect_sha1 must be 40 hex digits or 20 bytes")
    return digest


def decrypt_file(source: PathLike, target: PathLike, key: TextLike, *,
                 expect_sha1: Optional[Union[str, Buffer]] = None) -> DecryptResult:
    """Restores the file that encrypt_file (or `norvane encrypt`, also with --armor) wrote,
    byte for byte, and returns a DecryptResult: the text's size and what confirmed the key.
    A file that is not in either form, damaged or truncated, or whose fill does not decipher
    to zero (a wrong key or changed data) raises the FormatError of that check with the
    library's message; the target is then left as it was. Without fill bytes (a length that
    is a multiple of 8) a wrong key cannot be told, as the format carries no integrity check:
    key_check is then "none", unless expect_sha1 (the text's SHA-1, 40 hex digits or 20 bytes,
    known from elsewhere) was given and matched ("digest"); a mismatch raises
    DigestMismatchError and leaves the target as it was. source may be a pipe."""
    target_name = path_bytes(target)
    digest = sha1_of_hex(expect_sha1)
    folder = os.path.dirname(os.path.abspath(os.fsdecode(target_name)))
    with _open_source(source) as input_file:
        copy: Optional[IO[bytes]] = None
        if not stat.S_ISREG(os.fstat(input_file.fileno()).st_mode):
            copy = seekable_copy(input_file, folder)
        reading = copy or input_file
        try:
            checked = [0]

            def write(output: IO[bytes]) -> None:
                checked[0] = _native.decrypt_stream(reading.fileno(), output.fileno(), key,
                                                    digest)
                checked.append(os.fstat(output.fileno()).st_size)

            _replace_atomically(target_name, write)
        finally:
            if copy is not None:
                copy.close()
    return DecryptResult(checked[1], KEY_CHECKS[checked[0]])
