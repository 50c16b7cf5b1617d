"""The archive conversion's checks before any work (one message, status 2), and what a
resumed run converts again: a changed legacy file, yes; a record of an older run, no."""

from __future__ import annotations

import concurrent.futures
import json
import os
import subprocess
import sys
from pathlib import Path
from typing import List

import pytest

from norvane import migrate

from conftest import Identity, write_key, write_legacy


def tree_of_three(root: Path) -> Path:
    for index in range(3):
        write_legacy(root / f"f{index}.nv", b"x" * (9 + index))
    return root


SETUP_ERRORS = [
    # (what is wrong, the options, a piece of the one message)
    ("missing key file", ["--key-file", "{tmp}/nowhere.key"], "nowhere.key"),
    ("unset key variable", ["--key-env", "NORVANE_MIGRATE_UNSET"], "NORVANE_MIGRATE_UNSET"),
    ("key too short", ["--key-file", "{tmp}/short.key"], "at least six characters"),
    ("missing passphrase file", ["--key-file", "{tmp}/k", "--passphrase-file", "{tmp}/no.pass"],
     "no.pass"),
    ("passphrase file of two lines", ["--key-file", "{tmp}/k", "--passphrase-file",
                                      "{tmp}/two.pass"], "more than one line"),
    ("work factor out of range", ["--key-file", "{tmp}/k", "--passphrase-file", "{tmp}/pass",
                                  "--work-factor", "40"], "work factor"),
    ("digest of a file not there", ["--key-file", "{tmp}/k", "-r", "{recipient}",
                                    "--expect-sha1-file", "{tmp}/sums"], "other.nv"),
]


@pytest.mark.parametrize("case,options,message", SETUP_ERRORS, ids=[c[0] for c in SETUP_ERRORS])
def test_setup_errors_give_one_message(tmp_path: Path, identity: Identity, case: str,
                                       options: List[str], message: str) -> None:
    source = tree_of_three(tmp_path / "legacy")
    write_key(tmp_path / "k")
    write_key(tmp_path / "short.key", b"abc")
    (tmp_path / "pass").write_text("a passphrase\n")
    (tmp_path / "two.pass").write_text("a passphrase\nand a second line\n")
    (tmp_path / "sums").write_text(f"{'0' * 40}  other.nv\n")
    arguments = [o.format(tmp=tmp_path, recipient=identity.recipient) for o in options]
    if "-r" not in arguments and "--passphrase-file" not in arguments:
        arguments += ["-r", identity.recipient]
    environment = {k: v for k, v in os.environ.items() if k != "NORVANE_MIGRATE_UNSET"}
    run = subprocess.run([sys.executable, "-m", "norvane.migrate", str(source),
                          str(tmp_path / "age"), "-j", "2", *arguments],
                         capture_output=True, text=True, env=environment)
    assert run.returncode == 2, (run.stdout, run.stderr)
    assert len(run.stderr.splitlines()) == 1, run.stderr
    assert message in run.stderr
    assert not list((tmp_path / "age").rglob("*.age"))
    assert migrate.read_manifest(tmp_path / "age" / migrate.MANIFEST_NAME) == {}


def test_a_relative_key_file_reaches_workers_in_another_folder(
        tmp_path: Path, identity: Identity, monkeypatch: pytest.MonkeyPatch) -> None:
    source = tree_of_three(tmp_path / "legacy")
    write_key(tmp_path / "k")
    monkeypatch.chdir(tmp_path)
    # The executor's workers run in another folder, as a cluster's do.
    with concurrent.futures.ProcessPoolExecutor(2, initializer=os.chdir,
                                                initargs=("/",)) as pool:
        report = migrate.convert_tree(source, tmp_path / "age", key_file="k",
                                      recipients=[identity.recipient], executor=pool)
    assert (report.converted, report.failed) == (3, 0)


def test_a_changed_legacy_file_is_converted_again(tmp_path: Path, identity: Identity) -> None:
    source = tree_of_three(tmp_path / "legacy")
    key = write_key(tmp_path / "k")

    def run() -> migrate.Report:
        return migrate.convert_tree(source, tmp_path / "age", key_file=key,
                                    recipients=[identity.recipient], workers=2)

    first = run()
    records = migrate.read_manifest(first.manifest)
    assert {"legacy_size", "legacy_mtime_ns", "legacy_sha1"} <= set(records["f0.nv"])
    # The same size and time, another text: found by the legacy file's SHA-1.
    changed = source / "f0.nv"
    stat = changed.stat()
    write_legacy(changed, b"y" * 9)
    os.utime(changed, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    assert changed.stat().st_size == stat.st_size
    (source / "f1.nv").write_bytes((source / "f2.nv").read_bytes())  # another size
    second = run()
    assert (second.converted, second.skipped) == (2, 1)
    assert migrate.read_manifest(first.manifest)["f0.nv"]["sha1"] != records["f0.nv"]["sha1"]


def test_records_of_an_older_run_still_resume(tmp_path: Path, identity: Identity) -> None:
    source = tree_of_three(tmp_path / "legacy")
    key = write_key(tmp_path / "k")
    report = migrate.convert_tree(source, tmp_path / "age", key_file=key,
                                  recipients=[identity.recipient], workers=2)
    manifest = Path(report.manifest)
    older = ["legacy_mtime_ns", "legacy_sha1", "key_check", "key_confirmed_by"]
    lines = [json.loads(line) for line in manifest.read_text().splitlines()]
    manifest.write_text("".join(json.dumps({k: v for k, v in r.items() if k not in older}) + "\n"
                                for r in lines))
    again = migrate.convert_tree(source, tmp_path / "age", key_file=key,
                                 recipients=[identity.recipient], workers=2)
    assert (again.converted, again.skipped) == (0, 3)
