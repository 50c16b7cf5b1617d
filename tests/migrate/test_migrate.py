"""The archive conversion (norvane.migrate) on a local process pool and on a Dask cluster:
every output decrypts with the real age client to its original bytes, the manifest's SHA-1s
are sha1sum's, bad files are reported and skipped, nothing half-written stays, and a second
run resumes."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path
from typing import Dict

import pytest

from norvane import migrate

from conftest import KEY, Identity, Tree, age_decrypt, make_tree, sha1sum


def key_file(folder: Path) -> Path:
    path = folder / "legacy.key"
    path.write_bytes(KEY + b"\n")
    path.chmod(0o600)
    return path


def check_outputs(tree: Tree, target: Path, age_client: str, identity: Identity,
                  manifest: Dict[str, dict]) -> None:
    originals = target.parent / "originals"
    plain_files = {}
    for relative, data in tree.plain.items():
        path = originals / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        plain_files[relative] = path
    expected = sha1sum(plain_files)
    for relative, data in tree.plain.items():
        assert age_decrypt(age_client, identity, target / (relative + ".age")) == data, relative
        record = manifest[relative]
        assert record["status"] == "ok"
        assert record["sha1"] == expected[relative], relative
        assert record["plain_size"] == len(data)
    for relative in tree.bad:
        assert manifest[relative]["status"] == "error", relative
        assert manifest[relative]["message"]
        assert not (target / (relative + ".age")).exists()
    leftovers = [p for p in target.rglob("*") if p.name.endswith(".part")]
    assert leftovers == []


def test_local_pool_converts_reports_and_resumes(tree: Tree, tmp_path: Path, age_client: str,
                                                 identity: Identity) -> None:
    target = tmp_path / "age"
    report = migrate.convert_tree(tree.root, target, key_file=key_file(tmp_path),
                                  recipients=[identity.recipient], workers=4)
    assert (report.converted, report.skipped, report.failed) == \
        (len(tree.plain), 0, len(tree.bad))
    manifest = migrate.read_manifest(report.manifest)
    check_outputs(tree, target, age_client, identity, manifest)

    # A second run skips what is done and intact; the bad files are tried again.
    again = migrate.convert_tree(tree.root, target, key_file=key_file(tmp_path),
                                 recipients=[identity.recipient], workers=4)
    assert (again.converted, again.skipped, again.failed) == \
        (0, len(tree.plain), len(tree.bad))

    # An output damaged or removed since is converted again, and only that one.
    first, second = sorted(tree.plain)[:2]
    damaged = target / (first + ".age")
    data = damaged.read_bytes()
    damaged.write_bytes(data[:-1] + bytes([data[-1] ^ 1]))  # another last byte, whatever it was
    (target / (second + ".age")).unlink()
    third = migrate.convert_tree(tree.root, target, key_file=key_file(tmp_path),
                                 recipients=[identity.recipient], workers=2)
    assert (third.converted, third.skipped) == (2, len(tree.plain) - 2)
    assert age_decrypt(age_client, identity, damaged) == tree.plain[first]


def test_wrong_key_is_refused_where_the_fill_shows_it(tmp_path: Path, age_client: str,
                                                      identity: Identity) -> None:
    small = make_tree(tmp_path / "legacy", 12, 7)
    (tmp_path / "wrong.key").write_bytes(b"not the key at all\n")
    report = migrate.convert_tree(small.root, tmp_path / "age", key_file=tmp_path / "wrong.key",
                                  recipients=[identity.recipient], workers=2)
    manifest = migrate.read_manifest(report.manifest)
    # A text whose length is not a multiple of 8 has fill bytes, which a wrong key spoils.
    for relative, data in small.plain.items():
        if len(data) % 8:
            assert manifest[relative]["status"] == "error", relative


def test_dask_cluster_with_worker_processes(tmp_path: Path, age_client: str,
                                            identity: Identity,
                                            monkeypatch: pytest.MonkeyPatch) -> None:
    distributed = pytest.importorskip("distributed")
    small = make_tree(tmp_path / "legacy", 60, 11)
    # The key reaches the workers as an environment variable, read there.
    monkeypatch.setenv("NORVANE_MIGRATE_TEST_KEY", KEY.decode())
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=40) as cluster, \
            distributed.Client(cluster) as client:
        report = migrate.convert_tree(small.root, tmp_path / "age",
                                      key_environment="NORVANE_MIGRATE_TEST_KEY",
                                      recipients=[identity.recipient],
                                      executor=client.get_executor())
        workers = {record.get("worker") for record in
                   migrate.read_manifest(report.manifest).values()}
    assert (report.converted, report.failed) == (len(small.plain), len(small.bad))
    manifest = migrate.read_manifest(report.manifest)
    check_outputs(small, tmp_path / "age", age_client, identity, manifest)
    # The work ran in the cluster's worker processes, not in this one.
    assert workers and f":{os.getpid()}" not in "".join(w for w in workers if w)


def test_command_line(tmp_path: Path, age_client: str, identity: Identity) -> None:
    small = make_tree(tmp_path / "legacy", 9, 5)
    recipients = tmp_path / "recipients.txt"
    recipients.write_text(f"# the archive's key\n\n{identity.recipient}\n")
    command = [sys.executable, "-m", "norvane.migrate", str(small.root), str(tmp_path / "age"),
               "--key-file", str(key_file(tmp_path)), "-R", str(recipients), "-j", "2", "-a"]
    first = subprocess.run(command, capture_output=True, text=True)
    assert first.returncode == 1, first.stderr  # the bad files
    assert f"{len(small.plain)} converted, 0 already done, {len(small.bad)} failed" in first.stdout
    for relative in small.bad:
        assert relative in first.stderr
    armored = (tmp_path / "age" / (sorted(small.plain)[0] + ".age")).read_bytes()
    assert armored.startswith(b"-----BEGIN AGE ENCRYPTED FILE-----")
    second = subprocess.run(command, capture_output=True, text=True)
    assert f"0 converted, {len(small.plain)} already done" in second.stdout
    usage = subprocess.run([sys.executable, "-m", "norvane.migrate", str(small.root)],
                           capture_output=True, text=True)
    assert usage.returncode == 2


def test_dask_worker_that_cannot_convert_fails_no_file(tmp_path: Path, age_client: str,
                                                      identity: Identity) -> None:
    # One worker of three lacks the libraries: it fails its tasks fast, and so takes many.
    distributed = pytest.importorskip("distributed")
    small = make_tree(tmp_path / "legacy", 40, 13)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=40) as cluster, \
            distributed.Client(cluster) as client:
        broken_environment = {**os.environ, "NORVANE_LIBRARY": str(tmp_path / "none.so"),
                              "NORVANE_AGE_LIBRARY": str(tmp_path / "none.so")}
        broken = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", cluster.scheduler_address,
             "--nthreads", "1", "--no-nanny", "--no-dashboard", "--name", "broken"],
            env=broken_environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            client.wait_for_workers(3, timeout=120)
            report = migrate.convert_tree(small.root, tmp_path / "age",
                                          key_file=key_file(tmp_path),
                                          recipients=[identity.recipient],
                                          executor=client.get_executor())
        finally:
            broken.terminate()
            broken.wait()
    assert (report.converted, report.failed) == (len(small.plain), len(small.bad)), \
        report.failures
    check_outputs(small, tmp_path / "age", age_client, identity,
                  migrate.read_manifest(report.manifest))
