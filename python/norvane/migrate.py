"""Converts a tree of legacy norvane files (byte form or printable line) into a tree of age
files, on one machine or a cluster, resumably.

    python3 -m norvane.migrate SRC DST --key-file legacy.key -R recipients.txt [-j 8]

Each file SRC/a/b becomes DST/a/b.age (the suffix is settable). A manifest of JSON lines
(DST/norvane-migrate.jsonl unless given) gets one record per file as soon as it is done: its
path, the sizes, the SHA-1 of the plain text, the status ("ok" or "error") and a message. A
second run skips every file whose last record is "ok" and whose output is still there with
the recorded size and SHA-256; one bad file is reported and skipped, the rest go on. Outputs
are written to a temporary file beside them and renamed into place only when complete.

The work runs on any concurrent.futures.Executor: a local process pool by default, or a
cluster through an existing engine, for example Dask's
distributed.Client(address).get_executor(). The source and target trees must then be at the
same paths on every worker (a shared file system). The legacy key reaches the workers as a
key file path or the name of an environment variable, both read on the worker; a key given
as bytes is sent inside every task (pickled), so prefer the other two on a cluster.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import dataclasses
import hashlib
import importlib
import json
import os
import socket
import sys
import time
from pathlib import Path
from typing import (IO, Any, Callable, Dict, Iterable, Iterator, List, Optional, Sequence,
                    Tuple, Union)

from . import age

PathLike = Union[str, "os.PathLike[str]"]

#: The manifest's file name inside the target tree, unless another path is given.
MANIFEST_NAME = "norvane-migrate.jsonl"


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
            with open(self.passphrase_file, "rb") as stream:
                return stream.read().split(b"\n", 1)[0].rstrip(b"\r")
        return None


@dataclasses.dataclass(frozen=True)
class _Task:
    source: str
    target: str
    relative: str
    key: KeySource
    destination: AgeTarget


@dataclasses.dataclass
class Report:
    """What a run did: the files converted now, skipped as already done, and failed."""

    converted: int = 0
    skipped: int = 0
    failed: int = 0
    manifest: str = ""
    failures: List[Tuple[str, str]] = dataclasses.field(default_factory=list)

    @property
    def ok(self) -> bool:
        return self.failed == 0


def _sha256_of(path: str) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as stream:
        for piece in iter(lambda: stream.read(1 << 20), b""):
            digest.update(piece)
    return digest.hexdigest()


def _convert_one(task: _Task) -> Dict[str, Any]:
    """Runs on a worker: converts one file and returns its manifest record."""
    record: Dict[str, Any] = {"path": task.relative,
                              "output": os.path.basename(task.target),
                              "legacy_size": None, "plain_size": None, "age_size": None,
                              "sha1": None, "age_sha256": None,
                              "worker": f"{socket.gethostname()}:{os.getpid()}"}
    started = time.monotonic()
    try:
        record["legacy_size"] = os.path.getsize(task.source)
        os.makedirs(os.path.dirname(task.target) or ".", exist_ok=True)
        result = age.export_file(task.source, task.target, task.key.read(),
                                 recipients=task.destination.recipients,
                                 passphrase=task.destination.passphrase(),
                                 work_factor=task.destination.work_factor,
                                 armor=task.destination.armor)
        record.update(plain_size=result.plain_size, sha1=result.sha1,
                      age_size=os.path.getsize(task.target),
                      age_sha256=_sha256_of(task.target), status="ok", message="")
    except Exception as error:  # one bad file is reported, the rest go on
        record.update(status="error", message=f"{type(error).__name__}: {error}")
    record["seconds"] = round(time.monotonic() - started, 3)
    return record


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


def _is_done(record: Optional[Dict[str, Any]], target: str) -> bool:
    if not record or record.get("status") != "ok":
        return False
    try:
        if os.path.getsize(target) != record.get("age_size"):
            return False
        return _sha256_of(target) == record.get("age_sha256")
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


def convert_tree(source: PathLike, target: PathLike, *, key: Optional[bytes] = None,
                 key_file: Optional[PathLike] = None, key_environment: Optional[str] = None,
                 recipients: Sequence[str] = (), recipients_file: Optional[PathLike] = None,
                 passphrase_file: Optional[PathLike] = None,
                 passphrase_environment: Optional[str] = None, work_factor: int = 0,
                 armor: bool = False, suffix: str = ".age",
                 manifest: Optional[PathLike] = None,
                 executor: Optional[concurrent.futures.Executor] = None,
                 workers: Optional[int] = None, in_flight: Optional[int] = None,
                 progress: Optional[Callable[[Dict[str, Any]], None]] = None) -> Report:
    """Converts every regular file under source into an age file under target (same relative
    name plus suffix) and records each in the manifest; see the module's text.

    The legacy key: key_file or key_environment (read on each worker), or key (bytes, sent in
    every task). The age side: recipients and/or recipients_file, or passphrase_file or
    passphrase_environment. executor: any concurrent.futures.Executor (for instance
    distributed.Client(...).get_executor()); by default a local ProcessPoolExecutor of
    workers processes, closed at the end. progress is called with each new record."""
    source_root = Path(source).resolve()
    target_root = Path(target).resolve()
    if not source_root.is_dir():
        raise NotADirectoryError(f"{source}: not a folder")
    if target_root == source_root or source_root in target_root.parents or \
            target_root in source_root.parents:
        raise ValueError("the source and target trees must not contain each other")
    if not suffix or "/" in suffix or os.sep in suffix:
        raise ValueError("the suffix must be a non-empty file name ending")

    keys = KeySource(file=os.fspath(key_file) if key_file is not None else None,
                     environment=key_environment, key=bytes(key) if key is not None else None)
    everyone = list(recipients)
    if recipients_file is not None:
        everyone += age.read_recipients_file(recipients_file)
    for recipient in everyone:
        age.check_recipient(recipient)
    destination = AgeTarget(
        recipients=tuple(everyone),
        passphrase_file=os.fspath(passphrase_file) if passphrase_file is not None else None,
        passphrase_environment=passphrase_environment, work_factor=work_factor, armor=armor)

    target_root.mkdir(parents=True, exist_ok=True)
    manifest_path = Path(manifest) if manifest is not None else target_root / MANIFEST_NAME
    done = read_manifest(manifest_path)
    report = Report(manifest=str(manifest_path))

    tasks: List[_Task] = []
    for path in _sources(source_root):
        relative = path.relative_to(source_root).as_posix()
        output = str(target_root / (relative + suffix))
        if _is_done(done.get(relative), output):
            report.skipped += 1
            continue
        tasks.append(_Task(str(path), output, relative, keys, destination))

    owned = executor is None
    pool = executor or concurrent.futures.ProcessPoolExecutor(max_workers=workers)
    window = in_flight or max(4, 4 * (workers or os.cpu_count() or 1))
    try:
        with open(manifest_path, "a", encoding="utf-8") as log:
            pending = set()
            queue = iter(tasks)
            for task in queue:
                pending.add(pool.submit(_convert_one, task))
                if len(pending) < window:
                    continue
                finished, pending = concurrent.futures.wait(
                    pending, return_when=concurrent.futures.FIRST_COMPLETED)
                for future in finished:
                    _record(future.result(), log, report, progress)
            for future in concurrent.futures.as_completed(pending):
                _record(future.result(), log, report, progress)
    finally:
        if owned:
            pool.shutdown(wait=True)
    return report


def _record(record: Dict[str, Any], log: IO[str], report: Report,
            progress: Optional[Callable[[Dict[str, Any]], None]]) -> None:
    log.write(json.dumps(record, sort_keys=True) + "\n")
    log.flush()
    os.fsync(log.fileno())
    if record["status"] == "ok":
        report.converted += 1
    else:
        report.failed += 1
        report.failures.append((record["path"], record["message"]))
    if progress is not None:
        progress(record)


def main(argv: Optional[Sequence[str]] = None) -> int:
    """The command line: python3 -m norvane.migrate SRC DST ... (see --help)."""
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
    parser.add_argument("-j", "--workers", type=int, help="local worker processes")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="run on a Dask cluster (distributed) at this address")
    parser.add_argument("-q", "--quiet", action="store_true", help="no line per file")
    options = parser.parse_args(argv)

    def show(record: Dict[str, Any]) -> None:
        if record["status"] != "ok":
            print(f"{record['path']}: {record['message']}", file=sys.stderr)
        elif not options.quiet:
            print(f"{record['path']}: ok")

    client = None
    executor: Optional[concurrent.futures.Executor] = None
    try:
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
            executor=executor, workers=options.workers, progress=show)
    except (ValueError, OSError, age.AgeError) as error:
        print(f"norvane.migrate: {error}", file=sys.stderr)
        return 2
    finally:
        if client is not None:
            client.close()
    print(f"{report.converted} converted, {report.skipped} already done, "
          f"{report.failed} failed; manifest {report.manifest}",
          file=sys.stderr if options.quiet else sys.stdout)
    return 0 if report.ok else 1


if __name__ == "__main__":
    # The tasks must name this module by its package name, not "__main__", so that worker
    # processes (a pool started by spawn, a cluster) find the functions they run.
    from norvane.migrate import main as _main

    sys.exit(_main())
