"""The worker side of the archive conversion (norvane.migrate): where a worker finds the legacy
key and the age passphrase, and the conversion of one file into its age file, described by
the manifest record it returns."""

from __future__ import annotations

import dataclasses
import errno
import hashlib
import os
import socket
import sys
import threading
import time
from typing import Any, Dict, Optional, Tuple

from . import _lib, _native, age
from ._errors import LibraryNotFoundError

#: Failures of the target's file system rather than of one file: the run stops on them.
DISK_FULL = (errno.ENOSPC, errno.EDQUOT)


@dataclasses.dataclass(frozen=True)
class KeySource:
    """Where a worker finds the legacy key: exactly one of a key file (one line; one final LF
    or CRLF is not part of the key), an environment variable, or the key itself (sent in
    each task)."""

    file: Optional[str] = None
    environment: Optional[str] = None
    key: Optional[bytes] = None

    def __post_init__(self) -> None:
        given = [v for v in (self.file, self.environment, self.key) if v is not None]
        if len(given) != 1:
            raise ValueError("give exactly one of a key file, an environment variable or a key")

    def read(self) -> bytes:
        """The key, read where this runs."""
        if self.key is not None:
            return self.key
        if self.environment is not None:
            value = os.environb.get(self.environment.encode()) if os.name != "nt" else \
                os.environ.get(self.environment, "").encode("utf-8") or None
            if value is None:
                raise ValueError(f"the environment variable {self.environment} is not set")
            return value
        assert self.file is not None
        with open(self.file, "rb") as stream:
            data = stream.read(4096)
        for ending in (b"\r\n", b"\n"):
            if data.endswith(ending):
                data = data[:-len(ending)]
                break
        if b"\n" in data:
            raise ValueError(f"the key file {self.file} holds more than one line")
        return data


@dataclasses.dataclass(frozen=True)
class AgeTarget:
    """What the age files are for: recipients ("age1..."), or a passphrase read on the worker
    from a file or an environment variable (one scrypt per file: slow on purpose)."""

    recipients: Tuple[str, ...] = ()
    passphrase_file: Optional[str] = None
    passphrase_environment: Optional[str] = None
    work_factor: int = 0
    armor: bool = False

    def __post_init__(self) -> None:
        kinds = bool(self.recipients) + (self.passphrase_file is not None) + \
            (self.passphrase_environment is not None)
        if kinds != 1:
            raise ValueError("give recipients, or one passphrase source, not both or neither")

    def passphrase(self) -> Optional[bytes]:
        if self.passphrase_environment is not None:
            value = os.environ.get(self.passphrase_environment)
            if not value:
                raise ValueError(
                    f"the environment variable {self.passphrase_environment} is not set")
            return value.encode("utf-8")
        if self.passphrase_file is not None:
            # The first line, as the tool's export-age takes it; a second line that is not
            # empty is refused rather than dropped.
            with open(self.passphrase_file, "rb") as stream:
                first, _, rest = stream.read().partition(b"\n")
            value_read = first.rstrip(b"\r")
            if rest.strip(b"\r\n"):
                raise ValueError(f"the passphrase file {self.passphrase_file} has more than one "
                                 "line (the passphrase is one line: remove the others)")
            if not value_read:
                raise ValueError(f"the passphrase file {self.passphrase_file} is empty")
            return value_read
        return None


@dataclasses.dataclass(frozen=True)
class Task:
    """One file to convert. expect_sha1: the original's SHA-1 that the user vouched for.
    defer_unchecked: hand the file back undone ("deferred") when neither its fill nor an
    expected digest can check the key, so that the key is confirmed on other files first.
    check_only: convert into target (a scratch name) and remove it again, to check the key on
    a file converted before ("checked")."""

    source: str
    target: str
    relative: str
    key: KeySource
    destination: AgeTarget
    expect_sha1: Optional[str] = None
    defer_unchecked: bool = True
    check_only: bool = False


class WorkerFault(Exception):
    """A failure of the worker rather than of the file (its libraries, its key or passphrase
    source): the file is given to another worker."""


def probe(key: KeySource, destination: AgeTarget, remote: bool = False) -> None:
    """Reads the key and the passphrase where this runs, as every task will, and drops them:
    raises what a setup error raises (a missing file, an unset variable, a key that the
    library refuses whatever the file). remote: on one worker of several, where a library
    that does not load is that worker's own fault (the key's length is then not checked)."""
    secret = key.read()
    destination.passphrase()
    try:
        _lib.load()
    except LibraryNotFoundError:
        if remote:
            return
        raise
    # A reader made with the key checks it, as every task's reader will; no bytes are read.
    _native.text_length(b"", secret)


def watch_parent(parent: int) -> None:
    """Initialiser of the local pool's workers: a worker whose parent has gone (killed with
    SIGKILL, say) ends instead of waiting for work forever."""

    def watch() -> None:
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(1)

    threading.Thread(target=watch, name="norvane-migrate-parent", daemon=True).start()


def header_text_length(path: str, key: bytes) -> int:
    """The text length that the legacy file's header gives, read by the library's reader from
    the input's first bytes (more of them while blanks put the header further on; no text is
    deciphered). An input that ends first holds the empty line, the empty text."""
    with open(path, "rb") as stream:
        size = 4096
        while True:
            first = os.pread(stream.fileno(), size, 0)
            length = _native.text_length(first, key)
            if length is not None:
                return int(length)
            if len(first) < size:
                return 0
            size *= 4


def _digest_of(path: str, kind: str) -> str:
    digest = hashlib.new(kind)
    with open(path, "rb") as stream:
        for piece in iter(lambda: stream.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()


def sha256_of(path: str) -> str:
    return _digest_of(path, "sha256")


def sha1_of(path: str) -> str:
    return _digest_of(path, "sha1")


def sync_folder(path: str) -> None:
    """Makes a rename in the folder durable."""
    if os.name == "nt":
        return
    handle = os.open(path, os.O_RDONLY | getattr(os, "O_DIRECTORY", 0))
    try:
        os.fsync(handle)
    finally:
        os.close(handle)


def _worker_name() -> str:
    # A Dask worker's address, by which the run can send work elsewhere. A Dask worker has
    # imported distributed already; other processes are spared its import.
    distributed: Any = sys.modules.get("distributed")
    try:
        if distributed is not None:
            return str(distributed.get_worker().address)
    except ValueError:
        pass
    return f"{socket.gethostname()}:{os.getpid()}"


def _remove(path: str) -> None:
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def convert(task: Task) -> Dict[str, Any]:
    """Converts one file and returns its manifest record, whose status is "ok", "error",
    "deferred" or "checked" (see Task), "worker-fault" (see WorkerFault) or "disk-full" (the
    target's file system is full)."""
    record: Dict[str, Any] = {"path": task.relative,
                              "output": os.path.basename(task.target),
                              "legacy_size": None, "legacy_mtime_ns": None, "legacy_sha1": None,
                              "plain_size": None, "age_size": None, "sha1": None,
                              "age_sha256": None, "key_check": None,
                              "worker": _worker_name()}
    started = time.monotonic()
    try:
        try:
            key = task.key.read()
            passphrase = task.destination.passphrase()
            _lib.load()
            age.library()
        except (LibraryNotFoundError, ImportError, OSError, ValueError) as error:
            raise WorkerFault(f"{type(error).__name__}: {error}") from error
        before = os.stat(task.source)
        record.update(legacy_size=before.st_size, legacy_mtime_ns=before.st_mtime_ns)
        if task.defer_unchecked and task.expect_sha1 is None and \
                header_text_length(task.source, key) % 8 == 0:
            record.update(status="deferred", message="")
            return record
        os.makedirs(os.path.dirname(task.target) or ".", exist_ok=True)
        if task.check_only:
            try:
                checked = age.export_file(task.source, task.target, key,
                                          recipients=task.destination.recipients,
                                          passphrase=passphrase,
                                          work_factor=task.destination.work_factor)
            finally:
                _remove(task.target)
            record.update(status="checked", plain_size=checked.plain_size, sha1=checked.sha1,
                          key_check=checked.key_check, message="")
            return record
        result = age.export_file(task.source, task.target, key,
                                 recipients=task.destination.recipients,
                                 passphrase=passphrase,
                                 work_factor=task.destination.work_factor,
                                 armor=task.destination.armor, expect_sha1=task.expect_sha1)
        try:
            expected = header_text_length(task.source, key)
            if result.plain_size != expected:
                raise ValueError(f"{result.plain_size} bytes of text were converted where the "
                                 f"header gives {expected}; the output was removed")
            legacy_sha1 = sha1_of(task.source)
            after = os.stat(task.source)
            if (after.st_size, after.st_mtime_ns) != (before.st_size, before.st_mtime_ns):
                raise ValueError("the file changed while it was converted; the output was "
                                 "removed")
            sync_folder(os.path.dirname(task.target) or ".")
        except BaseException:
            _remove(task.target)
            raise
        record.update(plain_size=result.plain_size, sha1=result.sha1, legacy_sha1=legacy_sha1,
                      key_check=result.key_check, age_size=os.path.getsize(task.target),
                      age_sha256=sha256_of(task.target), status="ok", message="")
    except WorkerFault as error:
        record.update(status="worker-fault", message=str(error))
    except OSError as error:
        status = "disk-full" if error.errno in DISK_FULL else "error"
        record.update(status=status, message=f"{type(error).__name__}: {error}")
    except Exception as error:  # one bad file is reported, the rest go on
        record.update(status="error", message=f"{type(error).__name__}: {error}")
    record["seconds"] = round(time.monotonic() - started, 3)
    return record
