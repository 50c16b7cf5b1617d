"""The archive conversion when something stops part of it: a pool worker killed, the whole
run killed, leftovers of such runs, a full disk, a manifest line cut short, a conversion that
came back short."""

from __future__ import annotations

import concurrent.futures
import dataclasses
import errno
import json
import multiprocessing
import os
import signal
import subprocess
import sys
import time
from pathlib import Path
from typing import Any, Dict, List

import pytest

from norvane import age, migrate

from conftest import Identity, Tree, age_decrypt, make_tree, write_key, write_legacy

fork_only = pytest.mark.skipif(multiprocessing.get_start_method() != "fork",
                               reason="the pool's workers inherit this test's patches by fork")


def convert(tree_root: Path, tmp_path: Path, identity: Identity, **options: Any) -> migrate.Report:
    return migrate.convert_tree(tree_root, tmp_path / "age", key_file=write_key(tmp_path / "k"),
                                recipients=[identity.recipient], **options)


def part_files(folder: Path) -> List[Path]:
    return [p for p in folder.rglob("*") if p.name.endswith((".part", ".check"))]


def test_a_killed_pool_worker_costs_no_file(tmp_path: Path, age_client: str,
                                            identity: Identity) -> None:
    small = make_tree(tmp_path / "legacy", 30, 3)
    killed: List[int] = []

    def kill_one(record: Dict[str, Any]) -> None:
        if not killed and record.get("worker"):
            killed.append(int(record["worker"].rsplit(":", 1)[1]))
            os.kill(killed[0], signal.SIGKILL)

    report = convert(small.root, tmp_path, identity, workers=2, progress=kill_one)
    assert killed
    assert (report.converted, report.failed) == (len(small.plain), len(small.bad))
    for relative, data in small.plain.items():
        assert age_decrypt(age_client, identity, tmp_path / "age" / (relative + ".age")) == data
    assert part_files(tmp_path / "age") == []


@fork_only
def test_a_file_that_kills_its_worker_fails_alone(tmp_path: Path, identity: Identity,
                                                  monkeypatch: pytest.MonkeyPatch) -> None:
    source = tmp_path / "legacy"
    for index in range(6):
        write_legacy(source / f"f{index}.nv", b"x" * (9 + index))
    real = age.export_file

    def export(path: Any, *args: Any, **kwargs: Any) -> Any:
        if str(path).endswith("f2.nv"):
            os.kill(os.getpid(), signal.SIGKILL)
        return real(path, *args, **kwargs)

    monkeypatch.setattr(age, "export_file", export)
    report = convert(source, tmp_path, identity, workers=2)
    assert (report.converted, report.failed) == (5, 1)
    assert report.failures[0][0] == "f2.nv"
    assert "worker was lost 3 times" in report.failures[0][1]


def test_leftovers_of_earlier_runs_are_removed(tmp_path: Path, identity: Identity) -> None:
    source = tmp_path / "legacy"
    write_legacy(source / "d/a.nv", b"a" * 9)
    leftovers = [tmp_path / "age/d/.a.nv.age.k2x9_q0z.part", tmp_path / "age/.b.nv.age.check"]
    kept = tmp_path / "age/d/.notes.k2x9_q0z.part"  # not an output's name: not ours
    for path in [*leftovers, kept]:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"age-encryption.org/v1\n")
    report = convert(source, tmp_path, identity, workers=1)
    assert report.removed == 2
    assert [p.exists() for p in leftovers] == [False, False]
    assert kept.exists()


def processes_of(parent: int) -> List[int]:
    children = []
    for entry in Path("/proc").iterdir():
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[1]) == parent:
            children.append(int(entry.name))
    return children


def running(pid: int) -> bool:
    """Whether the process exists and has not ended (a zombie that nobody reaped has)."""
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state not in ("Z", "X")


@pytest.mark.skipif(not Path("/proc/self/stat").exists(), reason="needs /proc")
def test_workers_end_when_the_run_is_killed(tmp_path: Path, identity: Identity) -> None:
    source = tmp_path / "legacy"
    for index in range(4):
        write_legacy(source / f"f{index}.nv", b"x" * 9)
    # A run whose conversions take a long time, killed while its workers work.
    script = (
        "import sys, time\n"
        "from norvane import age, migrate\n"
        "age.export_file = lambda *a, **k: time.sleep(600)\n"
        f"migrate.convert_tree({str(source)!r}, {str(tmp_path / 'age')!r}, "
        f"key_file={str(write_key(tmp_path / 'k'))!r}, recipients=[{identity.recipient!r}], "
        "workers=2)\n")
    run = subprocess.Popen([sys.executable, "-c", script])
    try:
        workers: List[int] = []
        deadline = time.monotonic() + 120
        while len(workers) < 2 and time.monotonic() < deadline and run.poll() is None:
            time.sleep(0.1)
            workers = processes_of(run.pid)
        assert len(workers) == 2, "the pool's workers did not start"
    finally:
        run.kill()
        run.wait()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and any(running(pid) for pid in workers):
        time.sleep(0.2)
    alive = [pid for pid in workers if running(pid)]
    for pid in alive:
        os.kill(pid, signal.SIGKILL)
    assert alive == [], "pool workers outlived the killed run"


class DiskFull:
    """age.export_file that fails on the target as a full disk does, from the nth call on."""

    def __init__(self, after: int) -> None:
        self.calls = 0
        self.after = after
        self.real = age.export_file

    def __call__(self, *args: Any, **kwargs: Any) -> Any:
        self.calls += 1
        if self.calls > self.after:
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
        return self.real(*args, **kwargs)


def test_a_full_disk_stops_the_run_and_the_next_run_resumes(tmp_path: Path,
                                                            identity: Identity,
                                                            monkeypatch: pytest.MonkeyPatch
                                                            ) -> None:
    source = tmp_path / "legacy"
    for index in range(8):
        write_legacy(source / f"f{index}.nv", b"x" * (1 + index * 8))
    monkeypatch.setattr(age, "export_file", DiskFull(after=3))
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        with pytest.raises(migrate.TargetFullError, match="file system is full"):
            convert(source, tmp_path, identity, executor=pool)
    manifest = migrate.read_manifest(tmp_path / "age" / migrate.MANIFEST_NAME)
    # Nothing is recorded as failed for want of space.
    assert {r["status"] for r in manifest.values()} == {"ok"}
    monkeypatch.undo()
    again = convert(source, tmp_path, identity, workers=2)
    assert (again.converted + again.skipped, again.failed) == (8, 0)


@fork_only
def test_a_full_disk_has_its_own_status(tmp_path: Path, identity: Identity,
                                        monkeypatch: pytest.MonkeyPatch,
                                        capsys: pytest.CaptureFixture[str]) -> None:
    source = tmp_path / "legacy"
    write_legacy(source / "f.nv", b"x" * 9)
    monkeypatch.setattr(age, "export_file", DiskFull(after=0))
    status = migrate.main([str(source), str(tmp_path / "age"), "--key-file",
                           str(write_key(tmp_path / "k")), "-r", identity.recipient, "-j", "1"])
    assert status == 3
    assert "file system is full" in capsys.readouterr().err


def test_a_torn_manifest_line_is_repaired(tmp_path: Path, identity: Identity) -> None:
    source = tmp_path / "legacy"
    for name in ("a.nv", "b.nv"):
        write_legacy(source / name, b"x" * 9)
    report = convert(source, tmp_path, identity, workers=1)
    manifest = Path(report.manifest)
    lines = manifest.read_bytes().splitlines(keepends=True)
    manifest.write_bytes(lines[0] + lines[1][:len(lines[1]) // 2])  # a record cut by a kill
    again = convert(source, tmp_path, identity, workers=1)
    assert (again.converted, again.skipped) == (1, 1)
    records = [json.loads(line) for line in manifest.read_text().splitlines()]
    assert sorted(r["path"] for r in records) == ["a.nv", "b.nv"]


def test_a_short_conversion_is_not_ok(tmp_path: Path, identity: Identity,
                                      monkeypatch: pytest.MonkeyPatch) -> None:
    # As when a callback's exception was lost and the library took the piece as written.
    source = tmp_path / "legacy"
    write_legacy(source / "big.nv", bytes(200_001))
    write_legacy(source / "small.nv", b"x" * 9)
    real = age.export_file

    def short(*args: Any, **kwargs: Any) -> Any:
        result = real(*args, **kwargs)
        if result.plain_size > 65536:
            fewer = result.plain_size - 65536
            if dataclasses.is_dataclass(result):
                return dataclasses.replace(result, plain_size=fewer)
            return result._replace(plain_size=fewer)
        return result

    monkeypatch.setattr(age, "export_file", short)
    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        report = convert(source, tmp_path, identity, executor=pool)
    manifest = migrate.read_manifest(report.manifest)
    assert manifest["big.nv"]["status"] == "error"
    assert "header gives 200001" in manifest["big.nv"]["message"]
    assert not (tmp_path / "age" / "big.nv.age").exists()
    assert manifest["small.nv"]["status"] == "ok"


def test_an_interrupted_worker_leaves_no_short_file_recorded(tmp_path: Path,
                                                             age_client: str,
                                                             identity: Identity) -> None:
    source = tmp_path / "legacy"
    big = os.urandom(24 << 20) + b"!"
    write_legacy(source / "big.nv", big)
    write_legacy(source / "small.nv", b"x" * 9)
    target = tmp_path / "age"
    command = [sys.executable, "-m", "norvane.migrate", str(source), str(target),
               "--key-file", str(write_key(tmp_path / "k")), "-r", identity.recipient,
               "-j", "2", "-q"]
    # SIGINT to the pool's workers (not to the run) while the big file converts: before, the
    # worker's callback lost the exception and the run recorded a short file as "ok".
    run = subprocess.Popen(command, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 120
    while run.poll() is None and time.monotonic() < deadline and \
            not list(target.glob(".big.nv.age.*.part")):
        time.sleep(0.005)
    for worker in processes_of(run.pid):
        os.kill(worker, signal.SIGINT)
    _, errors = run.communicate(timeout=120)
    for record in migrate.read_manifest(target / migrate.MANIFEST_NAME).values():
        if record["status"] == "ok" and record["path"] == "big.nv":
            assert record["plain_size"] == len(big), errors
    again = subprocess.run(command, capture_output=True, text=True)
    assert again.returncode == 0, again.stderr
    assert age_decrypt(age_client, identity, target / "big.nv.age") == big
    assert part_files(target) == []
