"""Converts a tree of legacy norvane files (byte form or printable line) into a tree of age
files, on one machine or a cluster, resumably.

    python3 -m norvane.migrate SRC DST --key-file legacy.key -R recipients.txt [-j 8]

Each file SRC/a/b becomes DST/a/b.age (the suffix is settable). A manifest of JSON lines
(DST/norvane-migrate.jsonl unless given) gets one record per file once it is done and
synced: its path, what the legacy file was (size, time, SHA-1), the sizes, the SHA-1 of the
plain text, how the key was checked, the status ("ok" or "error") and a message. The key is
confirmed on files whose fill bytes check it before files without fill bytes are converted;
those are refused when nothing confirmed it, unless allowed. A second run skips every file
whose last record is "ok", whose output is still there with the recorded size and SHA-256 and
whose legacy file is unchanged; one bad file is reported and skipped, the rest go on. Outputs
are written to a temporary file beside them and renamed into place only when complete.

The work runs on any concurrent.futures.Executor: a local process pool by default, or a
cluster through an existing engine, for example Dask's
distributed.Client(address).get_executor(). The source and target trees must then be at the
same paths on every worker (a shared file system). The legacy key reaches the workers as a
key file path or the name of an environment variable, both read on the worker; a key given
as bytes is sent inside every task (pickled), so prefer the other two on a cluster.
docs/migration.md says what each record and status guarantees.
"""

from __future__ import annotations

import argparse
import collections
import concurrent.futures
import dataclasses
import errno
import importlib
import json
import os
import re
import sys
from concurrent.futures.process import BrokenProcessPool
from pathlib import Path
from typing import (IO, Any, Callable, Deque, Dict, Iterator, List, Optional, Sequence, Set,
                    Tuple, Union)

from . import age
from ._migrate_worker import (DISK_FULL, AgeTarget, KeySource, Task, convert, probe, sha1_of,
                              sha256_of, sync_folder, watch_parent)

__all__ = ["AgeTarget", "KeySource", "Report", "SetupError", "TargetFullError", "convert_tree",
           "main", "read_digest_list", "read_manifest", "MANIFEST_NAME", "CONFIRM_FILL_BYTES"]

PathLike = Union[str, "os.PathLike[str]"]

#: The manifest's file name inside the target tree, unless another path is given.
MANIFEST_NAME = "norvane-migrate.jsonl"

#: Fill bytes (8 bits each) that files of a run must have checked, together, before the key
#: counts as confirmed for the files that cannot check it themselves: a wrong key passes
#: that by chance once in 2**64 times. One matching expected digest confirms it at once.
CONFIRM_FILL_BYTES = 8

#: How often a file is tried again after its local pool worker was lost (from the second
#: loss on it runs alone, so that only a file that kills its worker fails), and after a
#: worker failed it for a reason of its own.
MAX_LOSSES = 3
MAX_WORKER_FAULTS = 4

#: At most this many files converted before check the key again for a resumed run.
RECHECK_LIMIT = 8

# The temporary files that age.export_file writes beside an output ("." + name + "." +
# mkstemp's 8 characters + ".part"), and the scratch outputs of a key check ("." + name +
# ".check").
_PART = re.compile(r"^\.(?P<name>.+)(\.[a-z0-9_]{8}\.part|\.check)$")


class SetupError(ValueError):
    """The run cannot start: a key, passphrase or option that no file can be converted with."""


class TargetFullError(OSError):
    """The target's file system is full: the run stopped; a later run resumes."""


@dataclasses.dataclass
class Report:
    """What a run did: the files converted now (unchecked: of them, those whose key nothing
    confirmed), skipped as already done, and failed (refused: of them, those not converted
    because nothing confirmed the key). removed: leftovers of earlier runs taken away."""

    converted: int = 0
    skipped: int = 0
    failed: int = 0
    unchecked: int = 0
    refused: int = 0
    removed: int = 0
    manifest: str = ""
    failures: List[Tuple[str, str]] = dataclasses.field(default_factory=list)

    @property
    def ok(self) -> bool:
        return self.failed == 0


def read_manifest(path: PathLike) -> Dict[str, Dict[str, Any]]:
    """The last record of every path in a manifest (later lines win); a line cut short by an
    interrupted run is ignored."""
    records: Dict[str, Dict[str, Any]] = {}
    try:
        with open(path, encoding="utf-8") as lines:
            for line in lines:
                try:
                    record = json.loads(line)
                except ValueError:
                    continue
                if isinstance(record, dict) and isinstance(record.get("path"), str):
                    records[record["path"]] = record
    except FileNotFoundError:
        pass
    return records


def _repair_manifest(path: Path) -> bool:
    """Cuts a last line that an interrupted write left without its line end (a full disk, a
    kill), so that the next record starts a line of its own; True when it did."""
    try:
        with open(path, "rb+") as stream:
            size = stream.seek(0, os.SEEK_END)
            if size == 0:
                return False
            stream.seek(size - 1)
            if stream.read(1) == b"\n":
                return False
            keep, position = 0, size
            while position > 0 and not keep:
                step = min(position, 1 << 16)
                position -= step
                stream.seek(position)
                at = stream.read(step).rfind(b"\n")
                if at >= 0:
                    keep = position + at + 1
            stream.truncate(keep)
            stream.flush()
            os.fsync(stream.fileno())
            return True
    except FileNotFoundError:
        return False


def read_digest_list(path: PathLike) -> Dict[str, str]:
    """The expected SHA-1s of a list in sha1sum's format ("<40 hex>  NAME", or " *NAME", and
    sha1sum's escaped "\\" lines): NAME -> digest, with a leading "./" dropped."""
    digests: Dict[str, str] = {}
    with open(path, encoding="utf-8", errors="surrogateescape") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            escaped = line.startswith("\\")
            body = line[1:] if escaped else line
            match = re.fullmatch(r"([0-9a-fA-F]{40}) [ *](.+)", body)
            if not match:
                raise SetupError(f"{os.fspath(path)}:{number}: not a line of sha1sum's format")
            name = match.group(2)
            if escaped:
                name = re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "\\": "\\"}.get(
                    m.group(1), m.group(0)), name)
            while name.startswith("./"):
                name = name[2:]
            digests[name] = match.group(1).lower()
    return digests


def _legacy_unchanged(record: Dict[str, Any], source: Path) -> bool:
    """Whether the legacy file is the one a record describes. A record written before the
    legacy file's size, time and SHA-1 were kept counts as describing it."""
    if "legacy_sha1" not in record:
        return True
    stat = source.stat()
    if (stat.st_size, stat.st_mtime_ns) != (record.get("legacy_size"),
                                            record.get("legacy_mtime_ns")):
        return False
    return sha1_of(str(source)) == record.get("legacy_sha1")


def _is_done(record: Optional[Dict[str, Any]], source: Path, target: str,
             expect_sha1: Optional[str]) -> bool:
    if not record or record.get("status") != "ok":
        return False
    if expect_sha1 is not None and record.get("sha1") != expect_sha1:
        return False
    try:
        if os.path.getsize(target) != record.get("age_size"):
            return False
        if sha256_of(target) != record.get("age_sha256"):
            return False
        return _legacy_unchanged(record, source)
    except OSError:
        return False


def _sources(root: Path) -> Iterator[Path]:
    """The regular files under root, in a stable order; links are not followed."""
    for folder, folders, files in os.walk(root, followlinks=False):
        folders.sort()
        for name in sorted(files):
            path = Path(folder) / name
            if path.is_file() and not path.is_symlink():
                yield path


def _remove_leftovers(root: Path, suffix: str, skip: Path) -> int:
    """Removes the temporary outputs that a killed run left behind; their count."""
    removed = 0
    for folder, _folders, files in os.walk(root, followlinks=False):
        for name in files:
            match = _PART.match(name)
            if not match:
                continue
            output = match.group("name")
            if output.endswith(".check"):
                output = output[:-len(".check")]
            path = Path(folder) / name
            if output.endswith(suffix) and path != skip and path.is_file() and \
                    not path.is_symlink():
                path.unlink()
                removed += 1
    return removed


class _Confirmation:
    """Whether the run's key is confirmed: by an expected digest that matched, or by fill
    bytes of CONFIRM_FILL_BYTES or more checked on files under it."""

    def __init__(self) -> None:
        self.fill_bytes = 0
        self.by: Optional[str] = None

    def add(self, record: Dict[str, Any]) -> None:
        if self.by is not None or record.get("status") != "ok":
            return
        if record.get("key_check") == "digest":
            self.by = record["path"]
        elif record.get("key_check") == "fill":
            self.fill_bytes += -int(record["plain_size"]) % 8
            if self.fill_bytes >= CONFIRM_FILL_BYTES:
                self.by = record["path"]


def _is_dask(executor: concurrent.futures.Executor) -> bool:
    """Dask's executor hands the keyword arguments of submit to its scheduler."""
    return type(executor).__module__.split(".")[0] == "distributed"


class _Run:
    """Hands the tasks to the executor, a window at a time, and records what comes back:
    files whose key nothing confirmed wait until a file has confirmed it; a lost local pool
    is replaced and its files tried again; a file that a worker failed for a reason of its
    own goes to a worker that has converted files."""

    def __init__(self, make_pool: Optional[Callable[[], concurrent.futures.Executor]],
                 executor: Optional[concurrent.futures.Executor], window: int, log: IO[str],
                 report: Report, progress: Optional[Callable[[Dict[str, Any]], None]],
                 allow_unchecked: bool) -> None:
        self.make_pool = make_pool
        self.pool = executor if executor is not None else make_pool()  # type: ignore[misc]
        self.window = window
        self.log = log
        self.report = report
        self.progress = progress
        self.allow_unchecked = allow_unchecked
        self.queue: Deque[Task] = collections.deque()
        self.alone: Deque[Task] = collections.deque()
        self.deferred: List[Task] = []
        self.held: List[Task] = []
        self.pending: Dict[concurrent.futures.Future[Dict[str, Any]], Task] = {}
        self.losses: Dict[str, int] = collections.defaultdict(int)
        self.faults: Dict[str, int] = collections.defaultdict(int)
        self.good: Set[str] = set()
        self.confirmation = _Confirmation()
        self.full: Optional[str] = None
        self.recheck: Deque[Tuple[Task, str]] = collections.deque()
        self.expected: Dict[str, str] = {}
        self.unconfirmed: List[Dict[str, Any]] = []
        self.settled = False
        self.broken = False

    def close(self) -> None:
        try:
            if self.make_pool is not None:
                _shutdown(self.pool)
        finally:
            self._write_unconfirmed()

    def run(self, tasks: Sequence[Task], recheck: Sequence[Tuple[Task, str]] = ()) -> None:
        """Converts tasks. recheck: files converted before (a check-only task each, and the
        SHA-1 recorded), tried when files wait for the key and nothing of this run
        confirmed it."""
        self.queue.extend(tasks)
        self.recheck.extend(recheck)
        while True:
            self._release()
            if self.full is None:
                self._submit()
            if not self.pending:
                if self.broken:
                    self._replace_pool([])
                    continue
                if self.full is not None or not (self.queue or self.alone or self.held or
                                                 self.deferred):
                    break
                continue
            finished, _ = concurrent.futures.wait(
                self.pending, return_when=concurrent.futures.FIRST_COMPLETED)
            lost: List[Task] = []
            for future in finished:
                task = self.pending.pop(future)
                try:
                    record = future.result()
                except BrokenProcessPool:
                    lost.append(task)
                    continue
                except (Exception, KeyboardInterrupt) as error:  # the worker's, not the file's
                    record = {"path": task.relative, "status": "worker-fault",
                              "message": f"{type(error).__name__}: {error}", "worker": None}
                self._handle(task, record)
            if lost:
                self._replace_pool(lost)
        if self.full is not None:
            raise TargetFullError(errno.ENOSPC, self.full)

    def _release(self) -> None:
        """Files deferred until the key is confirmed go out once it is, or, with nothing
        left that could confirm it, are converted unchecked or refused."""
        confirmed = self.confirmation.by is not None
        if confirmed and self.unconfirmed:
            self._write_unconfirmed()
        settled = not (self.queue or self.alone or self.pending or self.held)
        if self.deferred and settled and not confirmed and self.recheck:
            for _ in range(min(4, len(self.recheck))):
                task, sha1 = self.recheck.popleft()
                self.expected[task.relative] = sha1
                self.queue.append(task)
            return
        if self.deferred and (confirmed or settled):
            if not confirmed:
                # Nothing left can confirm the key: records go out as they come.
                self.settled = True
                self._write_unconfirmed()
            waiting, self.deferred = self.deferred, []
            for task in waiting:
                if confirmed or self.allow_unchecked:
                    self.queue.append(dataclasses.replace(task, defer_unchecked=False))
                else:
                    self._write({"path": task.relative, "output": os.path.basename(task.target),
                                 "status": "error", "key_check": "none", "refused": True,
                                 "message": "not converted: nothing confirmed the key (the text "
                                 "has no fill bytes, and no other file under this key checked "
                                 "it); give its original's SHA-1 with --expect-sha1-file, or "
                                 "--allow-unchecked"})
        if self.held and (self.good or not self.pending):
            self.queue.extendleft(reversed(self.held))
            self.held = []

    def _submit(self) -> None:
        if self.broken:
            return
        if self.alone:  # one at a time, with nothing else in flight
            if not self.pending and self._send(self.alone[0]):
                self.alone.popleft()
            return
        while self.queue and len(self.pending) < self.window:
            if not self._send(self.queue[0]):
                return
            self.queue.popleft()

    def _send(self, task: Task) -> bool:
        """Submits task; False when the local pool broke before it could take it."""
        placement: Dict[str, Any] = {}
        if _is_dask(self.pool):
            # Not keyed by the task's content, which a task tried again shares; after a
            # worker's own failure, on the workers that have converted files.
            placement["pure"] = False
            if self.faults[task.relative] and self.good:
                placement.update(workers=sorted(self.good), allow_other_workers=True)
        try:
            future = self.pool.submit(convert, task, **placement)
        except BrokenProcessPool:
            if self.make_pool is None:
                raise
            self.broken = True
            return False
        self.pending[future] = task
        return True

    def _replace_pool(self, lost: List[Task]) -> None:
        """A worker of the local pool was lost (killed): every file the pool held is tried
        again on a new pool, and from its second loss on alone."""
        for future, task in list(self.pending.items()):
            try:
                self._handle(task, future.result())
            except BaseException:
                lost.append(task)
        self.pending.clear()
        if self.make_pool is None:
            for task in lost:
                self._fail(task, "the executor lost the worker that held it")
            return
        _shutdown(self.pool)
        self.pool = self.make_pool()
        self.broken = False
        for task in lost:
            self.losses[task.relative] += 1
            count = self.losses[task.relative]
            if count >= MAX_LOSSES:
                self._fail(task, f"its worker was lost {count} times (killed by a signal or "
                           "out of memory), the last time while it ran alone")
            elif count >= 2:
                self.alone.append(task)
            else:
                self.queue.appendleft(task)

    def _handle(self, task: Task, record: Dict[str, Any]) -> None:
        status = record.get("status")
        if task.check_only and status != "disk-full":
            # A key check on a file converted before: its record stays as it is.
            if status == "checked" and record.get("sha1") == self.expected.get(task.relative):
                self.confirmation.add({**record, "status": "ok"})
            return
        if status == "deferred":
            self.deferred.append(task)
            return
        if status == "disk-full":
            self.full = f"the target's file system is full ({record.get('message')}); " \
                "free space and run again: the run resumes where it stopped"
            return
        if status == "worker-fault":
            self.faults[task.relative] += 1
            if self.faults[task.relative] >= MAX_WORKER_FAULTS:
                self._write({**record, "status": "error"})
            elif self.good:
                self.queue.appendleft(task)
            else:
                self.held.append(task)
            return
        if status == "ok":
            if record.get("worker"):
                self.good.add(record["worker"])
            if self.confirmation.by is None and not self.settled:
                # Held back until the run's key is confirmed or cannot be, so that every
                # record says whether it was.
                self.confirmation.add(record)
                self.unconfirmed.append(record)
                if self.confirmation.by is not None:
                    self._write_unconfirmed()
                return
            if record.get("key_check") == "none" and self.confirmation.by is not None:
                record["key_check"] = "other-file"
            record["key_confirmed_by"] = self.confirmation.by
        self._write(record)

    def _write_unconfirmed(self) -> None:
        """Writes the records held back for the key's confirmation, with its result."""
        waiting, self.unconfirmed = self.unconfirmed, []
        for record in waiting:
            record["key_confirmed_by"] = self.confirmation.by
            self._write(record)

    def _fail(self, task: Task, message: str) -> None:
        self._write({"path": task.relative, "output": os.path.basename(task.target),
                     "status": "error", "message": message})

    def _write(self, record: Dict[str, Any]) -> None:
        try:
            self.log.write(json.dumps(record, sort_keys=True) + "\n")
            self.log.flush()
            os.fsync(self.log.fileno())
        except OSError as error:
            if error.errno in DISK_FULL:
                raise TargetFullError(error.errno, "the manifest's file system is full "
                                      f"({error.strerror}); free space and run again: the "
                                      "run resumes where it stopped") from error
            raise
        report = self.report
        if record["status"] == "ok":
            report.converted += 1
            report.unchecked += record.get("key_check") == "none"
        else:
            report.failed += 1
            report.refused += bool(record.get("refused"))
            report.failures.append((record["path"], record.get("message", "")))
        if self.progress is not None:
            self.progress(record)


def _shutdown(pool: concurrent.futures.Executor) -> None:
    """Ends a pool of this run: the work not started is dropped, what runs ends first."""
    if sys.version_info >= (3, 9):
        pool.shutdown(wait=True, cancel_futures=True)
    else:
        pool.shutdown(wait=True)


def _make_local_pool(workers: Optional[int]) -> Callable[[], concurrent.futures.Executor]:
    def make() -> concurrent.futures.Executor:
        return concurrent.futures.ProcessPoolExecutor(
            max_workers=workers, initializer=watch_parent, initargs=(os.getpid(),))

    return make


def _check_setup(keys: KeySource, destination: AgeTarget,
                 executor: Optional[concurrent.futures.Executor]) -> None:
    """The checks that no file can pass when they fail, once, before any work: where the work
    runs (here for the local pool; on one worker of another executor)."""
    if not isinstance(destination.work_factor, int) or not 0 <= destination.work_factor <= 22:
        raise SetupError("the work factor must be 0 (age's default) to 22")
    try:
        if executor is None:
            probe(keys, destination)
        else:
            executor.submit(probe, keys, destination, True).result()
    except (OSError, ValueError) as error:
        raise SetupError(str(error)) from error


def convert_tree(source: PathLike, target: PathLike, *, key: Optional[bytes] = None,
                 key_file: Optional[PathLike] = None, key_environment: Optional[str] = None,
                 recipients: Sequence[str] = (), recipients_file: Optional[PathLike] = None,
                 passphrase_file: Optional[PathLike] = None,
                 passphrase_environment: Optional[str] = None, work_factor: int = 0,
                 armor: bool = False, suffix: str = ".age",
                 manifest: Optional[PathLike] = None,
                 expect_sha1: Optional[Dict[str, str]] = None,
                 allow_unchecked: bool = False,
                 executor: Optional[concurrent.futures.Executor] = None,
                 workers: Optional[int] = None, in_flight: Optional[int] = None,
                 progress: Optional[Callable[[Dict[str, Any]], None]] = None) -> Report:
    """Converts every regular file under source into an age file under target (same relative
    name plus suffix) and records each in the manifest; see the module's text.

    The legacy key: key_file or key_environment (read on each worker), or key (bytes, sent in
    every task). The age side: recipients and/or recipients_file, or passphrase_file or
    passphrase_environment. expect_sha1: relative path -> the SHA-1 of that file's original
    (read_digest_list reads sha1sum's format). allow_unchecked: convert the files whose key
    nothing confirmed instead of refusing them. executor: any concurrent.futures.Executor
    (for instance distributed.Client(...).get_executor()); by default a local
    ProcessPoolExecutor of workers processes, closed at the end. progress is called with
    each new record. Raises SetupError when the run cannot start, TargetFullError when the
    target's file system filled up."""
    source_root = Path(source).resolve()
    target_root = Path(target).resolve()
    if not source_root.is_dir():
        raise NotADirectoryError(f"{source}: not a folder")
    if target_root == source_root or source_root in target_root.parents or \
            target_root in source_root.parents:
        raise ValueError("the source and target trees must not contain each other")
    if not suffix or "/" in suffix or os.sep in suffix:
        raise ValueError("the suffix must be a non-empty file name ending")

    def absolute(path: Optional[PathLike]) -> Optional[str]:
        # Workers elsewhere do not share this process's folder: names are made absolute.
        return os.path.abspath(os.fspath(path)) if path is not None else None

    keys = KeySource(file=absolute(key_file), environment=key_environment,
                     key=bytes(key) if key is not None else None)
    everyone = list(recipients)
    if recipients_file is not None:
        everyone += age.read_recipients_file(recipients_file)
    for recipient in everyone:
        age.check_recipient(recipient)
    destination = AgeTarget(
        recipients=tuple(everyone), passphrase_file=absolute(passphrase_file),
        passphrase_environment=passphrase_environment, work_factor=work_factor, armor=armor)
    _check_setup(keys, destination, executor)

    digests = {name: value.strip().lower() for name, value in (expect_sha1 or {}).items()}
    for name, value in digests.items():
        if not re.fullmatch(r"[0-9a-f]{40}", value):
            raise SetupError(f"the expected SHA-1 of {name} is not 40 hex digits")
    sources = {path.relative_to(source_root).as_posix(): path for path in _sources(source_root)}
    unknown = sorted(set(digests) - set(sources))
    if unknown:
        raise SetupError(f"the expected digests name {len(unknown)} files that are not under "
                         f"{source} (names are relative to it), the first: {unknown[0]}")

    target_root.mkdir(parents=True, exist_ok=True)
    manifest_path = Path(manifest) if manifest is not None else target_root / MANIFEST_NAME
    new_manifest = not manifest_path.exists()
    _repair_manifest(manifest_path)
    done = read_manifest(manifest_path)
    report = Report(manifest=str(manifest_path))
    report.removed = _remove_leftovers(target_root, suffix, manifest_path.resolve())

    tasks: List[Task] = []
    # Files converted before whose fill checked the key can check it again, for the files of
    # this run that cannot check it themselves.
    recheck: List[Tuple[Task, str]] = []
    for relative, path in sources.items():
        output = str(target_root / (relative + suffix))
        record = done.get(relative)
        if _is_done(record, path, output, digests.get(relative)):
            report.skipped += 1
            assert record is not None
            if record.get("key_check", "fill") == "fill" and \
                    isinstance(record.get("plain_size"), int) and record["plain_size"] % 8:
                scratch = os.path.join(os.path.dirname(output),
                                       "." + os.path.basename(output) + ".check")
                recheck.append((Task(str(path), scratch, relative, keys, destination,
                                     defer_unchecked=False, check_only=True), record["sha1"]))
            continue
        tasks.append(Task(str(path), output, relative, keys, destination,
                          expect_sha1=digests.get(relative)))

    # The most fill bytes first: two files of 7 confirm the key.
    recheck.sort(key=lambda item: -(-int(done[item[0].relative]["plain_size"]) % 8))
    del recheck[RECHECK_LIMIT:]

    make_pool = _make_local_pool(workers) if executor is None else None
    window = in_flight or max(4, 4 * (workers or os.cpu_count() or 1))
    with open(manifest_path, "a", encoding="utf-8") as log:
        if new_manifest:
            sync_folder(str(manifest_path.parent))
        run = _Run(make_pool, executor, window, log, report, progress, allow_unchecked)
        try:
            run.run(tasks, recheck)
        finally:
            run.close()
    # What a worker lost on the way left behind, now that no conversion runs.
    report.removed += _remove_leftovers(target_root, suffix, manifest_path.resolve())
    return report


def main(argv: Optional[Sequence[str]] = None) -> int:
    """The command line: python3 -m norvane.migrate SRC DST ... (see --help). Status 0: every
    file converted or already done; 1: some files failed or were refused; 2: a usage or setup
    error, nothing converted; 3: the target's file system is full (the run stopped)."""
    parser = argparse.ArgumentParser(
        prog="python3 -m norvane.migrate",
        description="Convert a tree of legacy norvane files into age files, resumably.")
    parser.add_argument("source", help="the folder of legacy files")
    parser.add_argument("target", help="the folder for the age files (made when missing)")
    keys = parser.add_mutually_exclusive_group(required=True)
    keys.add_argument("--key-file", help="the legacy key: a file of one line, read on each worker")
    keys.add_argument("--key-env", metavar="NAME",
                      help="the legacy key: an environment variable, read on each worker")
    parser.add_argument("-r", "--recipient", action="append", default=[],
                        help="an age recipient (age1...); repeatable")
    parser.add_argument("-R", "--recipients-file", help="a recipients file, as age reads one")
    parser.add_argument("--passphrase-file", help="a passphrase, read on each worker")
    parser.add_argument("--passphrase-env", metavar="NAME",
                        help="a passphrase in an environment variable on each worker")
    parser.add_argument("--work-factor", type=int, default=0,
                        help="scrypt work factor (log2 N; 0: age's default)")
    parser.add_argument("-a", "--armor", action="store_true", help="age's PEM armor")
    parser.add_argument("--suffix", default=".age", help="the output name's ending (.age)")
    parser.add_argument("--manifest", help=f"the manifest (default TARGET/{MANIFEST_NAME})")
    parser.add_argument("--expect-sha1-file", metavar="FILE",
                        help="SHA-1s of originals in sha1sum's format, each line naming its "
                        "legacy file relative to SOURCE: a file whose text differs fails")
    parser.add_argument("--allow-unchecked", action="store_true",
                        help="convert files whose key nothing confirmed (no fill bytes, no "
                        "expected SHA-1, no other file checked the key) instead of refusing")
    parser.add_argument("-j", "--workers", type=int, help="local worker processes")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="run on a Dask cluster (distributed) at this address")
    parser.add_argument("-q", "--quiet", action="store_true", help="no line per file")
    options = parser.parse_args(argv)

    def show(record: Dict[str, Any]) -> None:
        if record["status"] != "ok":
            print(f"{record['path']}: {record['message']}", file=sys.stderr)
        elif not options.quiet:
            print(f"{record['path']}: ok (key checked: {record['key_check']})")

    client = None
    executor: Optional[concurrent.futures.Executor] = None
    try:
        digests = read_digest_list(options.expect_sha1_file) \
            if options.expect_sha1_file is not None else None
        if options.scheduler:
            # Imported by name: Dask is optional, and only this option needs it.
            distributed = importlib.import_module("distributed")
            client = distributed.Client(options.scheduler)
            executor = client.get_executor()
        report = convert_tree(
            options.source, options.target, key_file=options.key_file,
            key_environment=options.key_env, recipients=options.recipient,
            recipients_file=options.recipients_file, passphrase_file=options.passphrase_file,
            passphrase_environment=options.passphrase_env, work_factor=options.work_factor,
            armor=options.armor, suffix=options.suffix, manifest=options.manifest,
            expect_sha1=digests, allow_unchecked=options.allow_unchecked,
            executor=executor, workers=options.workers, progress=show)
    except TargetFullError as error:
        print(f"norvane.migrate: {error.strerror}", file=sys.stderr)
        return 3
    except KeyboardInterrupt:
        print("norvane.migrate: interrupted; the files in flight were not recorded, and the "
              "next run converts them", file=sys.stderr)
        return 130
    except (ValueError, OSError, age.AgeError) as error:
        print(f"norvane.migrate: {error}", file=sys.stderr)
        return 2
    finally:
        if client is not None:
            client.close()
    refused = f" ({report.refused} refused: nothing confirmed the key)" if report.refused else ""
    print(f"{report.converted} converted, {report.skipped} already done, "
          f"{report.failed} failed{refused}; {report.unchecked} converted unchecked; "
          f"manifest {report.manifest}", file=sys.stderr if options.quiet else sys.stdout)
    return 0 if report.ok else 1


if __name__ == "__main__":
    # The tasks must name this module by its package name, not "__main__", so that worker
    # processes (a pool started by spawn, a cluster) find the functions they run.
    from norvane.migrate import main as _main

    sys.exit(_main())
