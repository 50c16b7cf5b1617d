"""Whole files in the byte form of `norvane encrypt`, through the library's codec (the
format itself is the library's: docs/file-formats.md).

Both helpers work in fixed memory, write the target all or nothing (a temporary file beside
it, renamed over it only on success) and never write the plain text of an encryption to
disk. decrypt_file also reads a file that holds a printable line (`norvane encrypt
--armor`)."""

from __future__ import annotations

import ctypes
import os
import stat
from typing import Any, BinaryIO, Callable, Optional, Union

from . import _lib
from ._buffers import Buffer, PathLike, TextLike, path_bytes, readable, wipe
from ._errors import InvalidArgumentError
from .blowfish import Blowfish
from .cipher import Mode, _mode_of, _StreamAdapter

#: What a source that cannot seek (a pipe) is read in: the spool's piece.
_PIECE = 1 << 16


def _is_chained(mode: int) -> bool:
    """Whether the library stores an IV behind the data in mode; InvalidArgumentError for a
    mode the library does not know."""
    answer = _lib.lib().nv_mode_is_chained(mode)
    if answer < 0:
        _lib.raise_for(answer)
    return bool(answer)


def _replace_atomically(target: bytes, write: Callable[[bytes], None]) -> None:
    """Runs write(name) on a new temporary file beside target and renames it over target only
    when write returned; on any failure the temporary file is removed. An existing target
    keeps its permissions; a new one gets those of open() under the umask."""
    target_path = os.fsdecode(target)
    folder = os.path.dirname(os.path.abspath(target_path))
    prefix = "." + os.path.basename(target_path) + ".norvane-"
    import tempfile  # here only, as the interpreter's memory goes: few callers need it

    handle, temporary = tempfile.mkstemp(prefix=prefix, dir=folder)
    try:
        os.close(handle)
        write(os.fsencode(temporary))
        with open(temporary, "rb") as written:
            os.fsync(written.fileno())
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


def _check_file(status: int, source: bytes) -> None:
    if status:
        _lib.raise_for(status, os.fsdecode(source))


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
        wipe(self.piece)
        self.cipher.close()
        self.file.close()


class _FileSink:
    """The target of the codec's output: a file written from its start."""

    def __init__(self, file: BinaryIO) -> None:
        self.file = file

    def read_into(self, view: memoryview) -> int:
        raise OSError("the target is written only")

    def write(self, view: memoryview) -> int:
        return self.file.write(view)

    def seek(self, offset: int, origin: int) -> int:
        return self.file.seek(offset, origin)

    def size(self) -> int:
        return os.fstat(self.file.fileno()).st_size

    def set_size(self, size: int) -> None:
        self.file.truncate(size)


def encrypt_file(source: PathLike, target: PathLike, key: TextLike,
                 mode: Union[Mode, int, str] = Mode.CBC,
                 iv: Optional[Buffer] = None) -> None:
    """Enciphers the file source into target in the byte form, as `norvane encrypt` does.
    Without iv a chained mode draws a fresh one from os.urandom (never all zero); give iv only
    to reproduce a known output. ECB uses none. target may be source (replaced atomically).
    source may be a pipe or another file that cannot seek (its text is then spooled beside
    the target, enciphered under a throwaway key, to learn its length first)."""
    source_name, target_name = path_bytes(source), path_bytes(target)
    mode_value = _mode_of(mode)
    chained = _is_chained(mode_value)
    key_data, key_size = readable(key, text=True)
    iv_data: Optional[bytes] = None
    if chained:
        if iv is None:
            iv_data = bytes(8)
            while not any(iv_data):
                iv_data = os.urandom(8)
        else:
            pointer, size = readable(iv)
            if size != 8:
                raise InvalidArgumentError("the IV must be 8 bytes")
            iv_data = bytes(pointer)
    library = _lib.lib()
    if stat.S_ISREG(os.stat(source_name).st_mode):
        def write(temporary: bytes) -> None:
            _check_file(library.nv_encrypt_file(source_name, temporary, _lib.FORM_BYTES,
                                                mode_value, iv_data, key_data, key_size),
                        source_name)

        _replace_atomically(target_name, write)
        return
    folder = os.path.dirname(os.path.abspath(os.fsdecode(target_name)))
    with open(source_name, "rb") as input_file:
        spool = _Spool(input_file, folder)
    try:
        def write_spooled(temporary: bytes) -> None:
            with open(temporary, "r+b") as output:
                reader = _StreamAdapter(spool)
                writer = _StreamAdapter(_FileSink(output))
                status = library.nv_encrypt_stream(
                    ctypes.byref(reader.callbacks), spool.length,
                    ctypes.byref(writer.callbacks), _lib.FORM_BYTES, mode_value, iv_data,
                    key_data, key_size)
                reader.finish(0)
                writer.finish(status)

        _replace_atomically(target_name, write_spooled)
    finally:
        spool.close()


def decrypt_file(source: PathLike, target: PathLike, key: TextLike) -> None:
    """Restores the file that encrypt_file (or `norvane encrypt`, also with --armor) wrote,
    byte for byte. A file that is not in either form, damaged or truncated, or whose fill
    does not decipher to zero (a wrong key or changed data) raises the FormatError of that
    check with the library's message; the target is then left as it was. Without fill bytes
    (a length that is a multiple of 8) a wrong key cannot be told: the format carries no
    integrity check."""
    source_name, target_name = path_bytes(source), path_bytes(target)
    key_data, key_size = readable(key, text=True)
    os.stat(source_name)  # a missing source: FileNotFoundError, as open() raises it
    library = _lib.lib()

    def write(temporary: bytes) -> None:
        _check_file(library.nv_decrypt_file(source_name, temporary, key_data, key_size),
                    source_name)

    _replace_atomically(target_name, write)
