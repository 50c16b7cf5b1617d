"""The archive conversion confirms the key before it converts files that cannot check it (a
text whose length is a multiple of 8 has no fill bytes): by the fill of other files, by an
expected SHA-1, or not at all (refused unless allowed), and each record says which."""

from __future__ import annotations

import hashlib
import subprocess
import sys
from pathlib import Path
from typing import Dict

import pytest

from norvane import migrate

from conftest import Identity, age_decrypt, write_key, write_legacy

# Texts with fill bytes (7 + 5 + 3 of them: enough to confirm the key) and without.
WITH_FILL = {"a/one.nv": b"1" * 9, "a/two.nv": b"2" * 3, "b/three.nv": b"3" * 1005}
WITHOUT_FILL = {"a/eight.nv": b"8" * 8, "b/block.nv": b"b" * 4096, "b/empty.nv": b""}


def archive(root: Path, texts: Dict[str, bytes]) -> Path:
    for relative, data in texts.items():
        write_legacy(root / relative, data)
    return root


def test_other_files_fill_confirms_the_key(tmp_path: Path, age_client: str,
                                           identity: Identity) -> None:
    source = archive(tmp_path / "legacy", {**WITH_FILL, **WITHOUT_FILL})
    report = migrate.convert_tree(source, tmp_path / "age", key_file=write_key(tmp_path / "k"),
                                  recipients=[identity.recipient], workers=2)
    assert (report.converted, report.failed, report.unchecked) == (6, 0, 0)
    manifest = migrate.read_manifest(report.manifest)
    for relative in WITH_FILL:
        assert manifest[relative]["key_check"] == "fill", relative
    for relative, data in WITHOUT_FILL.items():
        assert manifest[relative]["key_check"] == "other-file", relative
        assert manifest[relative]["key_confirmed_by"] in WITH_FILL
        assert age_decrypt(age_client, identity, tmp_path / "age" / (relative + ".age")) == data


def test_wrong_key_converts_nothing(tmp_path: Path, identity: Identity) -> None:
    # Before, the texts without fill bytes were recorded "ok" with the SHA-1 of garbage.
    source = archive(tmp_path / "legacy", {**WITH_FILL, **WITHOUT_FILL})
    wrong = write_key(tmp_path / "wrong", b"not the key")
    report = migrate.convert_tree(source, tmp_path / "age", key_file=wrong,
                                  recipients=[identity.recipient], workers=2)
    manifest = migrate.read_manifest(report.manifest)
    assert [r for r in manifest.values() if r["status"] == "ok"] == []
    assert report.refused == len(WITHOUT_FILL)
    for relative in WITHOUT_FILL:
        assert "nothing confirmed the key" in manifest[relative]["message"]
        assert not (tmp_path / "age" / (relative + ".age")).exists()


def test_too_few_fill_bytes_do_not_confirm(tmp_path: Path, identity: Identity) -> None:
    # One fill byte passes a wrong key once in 256 times: not enough for other files.
    source = archive(tmp_path / "legacy", {"seven.nv": b"7" * 7, **WITHOUT_FILL})
    report = migrate.convert_tree(source, tmp_path / "age", key_file=write_key(tmp_path / "k"),
                                  recipients=[identity.recipient], workers=2)
    assert (report.converted, report.refused) == (1, len(WITHOUT_FILL))


def sha1sum_list(path: Path, texts: Dict[str, bytes]) -> Path:
    path.write_text("".join(f"{hashlib.sha1(data).hexdigest()}  ./{name}\n"
                            for name, data in texts.items()))
    return path


@pytest.mark.parametrize("how", ["refused", "allowed", "digests", "one digest", "wrong-digest"])
def test_files_no_fill_can_check(tmp_path: Path, age_client: str, identity: Identity,
                                 how: str) -> None:
    source = archive(tmp_path / "legacy", WITHOUT_FILL)
    command = [sys.executable, "-m", "norvane.migrate", str(source), str(tmp_path / "age"),
               "--key-file", str(write_key(tmp_path / "k")), "-r", identity.recipient, "-j", "2"]
    if how == "allowed":
        command.append("--allow-unchecked")
    elif how != "refused":
        texts = dict(WITHOUT_FILL)
        if how == "one digest":
            texts = {"b/block.nv": WITHOUT_FILL["b/block.nv"]}
        if how == "wrong-digest":
            texts["a/eight.nv"] = b"something else"
        command += ["--expect-sha1-file", str(sha1sum_list(tmp_path / "sums", texts))]
    run = subprocess.run(command, capture_output=True, text=True)
    manifest = migrate.read_manifest(tmp_path / "age" / migrate.MANIFEST_NAME)
    count = len(WITHOUT_FILL)
    if how == "refused":
        assert run.returncode == 1
        assert f"0 converted, 0 already done, {count} failed ({count} refused: nothing " \
            "confirmed the key); 0 converted unchecked" in run.stdout
    elif how == "allowed":
        assert run.returncode == 0, run.stderr
        assert f"{count} converted unchecked" in run.stdout
        assert {r["key_check"] for r in manifest.values()} == {"none"}
    elif how == "digests":
        assert run.returncode == 0, run.stderr
        assert f"{count} converted, 0 already done, 0 failed; 0 converted unchecked" \
            in run.stdout
        assert {r["key_check"] for r in manifest.values()} == {"digest"}
        for relative, data in WITHOUT_FILL.items():
            assert age_decrypt(age_client, identity,
                               tmp_path / "age" / (relative + ".age")) == data
    elif how == "one digest":
        # One matching digest confirms the key for the files that hold none.
        assert run.returncode == 0, run.stderr
        assert manifest["b/block.nv"]["key_check"] == "digest"
        for relative in ("a/eight.nv", "b/empty.nv"):
            assert manifest[relative]["key_check"] == "other-file"
            assert manifest[relative]["key_confirmed_by"] == "b/block.nv"
    else:
        assert run.returncode == 1
        assert manifest["a/eight.nv"]["status"] == "error"
        assert "SHA-1" in manifest["a/eight.nv"]["message"]
        # The other two matched, which confirmed the key for none but themselves.
        assert [manifest[r]["key_check"] for r in ("b/block.nv", "b/empty.nv")] == \
            ["digest", "digest"]


def test_a_resumed_run_checks_the_key_again_on_converted_files(tmp_path: Path,
                                                               identity: Identity) -> None:
    source = archive(tmp_path / "legacy", WITH_FILL)
    key = write_key(tmp_path / "k")
    migrate.convert_tree(source, tmp_path / "age", key_file=key,
                         recipients=[identity.recipient], workers=2)
    archive(source, WITHOUT_FILL)
    # Only files without fill are new: the files done before confirm the key...
    again = migrate.convert_tree(source, tmp_path / "age", key_file=key,
                                 recipients=[identity.recipient], workers=2)
    assert (again.converted, again.skipped, again.failed) == (3, 3, 0)
    manifest = migrate.read_manifest(again.manifest)
    assert {manifest[r]["key_check"] for r in WITHOUT_FILL} == {"other-file"}
    assert not list((tmp_path / "age").rglob("*.check"))
    # ...and a wrong key now is not confirmed by them.
    for relative in WITHOUT_FILL:
        (tmp_path / "age" / (relative + ".age")).unlink()
    wrong = migrate.convert_tree(source, tmp_path / "age",
                                 key_file=write_key(tmp_path / "w", b"a wrong key"),
                                 recipients=[identity.recipient], workers=2)
    assert (wrong.converted, wrong.refused) == (0, 3)


def test_a_digest_list_in_sha1sum_format(tmp_path: Path) -> None:
    listed = tmp_path / "sums"
    plain = tmp_path / "plain"
    (plain / "sub").mkdir(parents=True)
    (plain / "sub" / "x y.nv").write_bytes(b"x")
    (plain / "back\\slash.nv").write_bytes(b"y")
    out = subprocess.run(["sha1sum", "sub/x y.nv", "back\\slash.nv"], cwd=plain, check=True,
                         capture_output=True, text=True).stdout
    listed.write_text(out)
    assert migrate.read_digest_list(listed) == {
        "sub/x y.nv": hashlib.sha1(b"x").hexdigest(),
        "back\\slash.nv": hashlib.sha1(b"y").hexdigest()}
    listed.write_text("not a digest  file\n")
    with pytest.raises(migrate.SetupError):
        migrate.read_digest_list(listed)


def test_every_record_says_whether_the_run_confirmed_the_key(tmp_path: Path,
                                                            identity: Identity) -> None:
    source = archive(tmp_path / "legacy", {**WITH_FILL, **WITHOUT_FILL})
    right = migrate.convert_tree(source, tmp_path / "age", key_file=write_key(tmp_path / "k"),
                                 recipients=[identity.recipient], workers=2)
    records = migrate.read_manifest(right.manifest).values()
    assert all(r["key_confirmed_by"] in WITH_FILL for r in records)
    # Under one fill byte alone nothing confirms the key: the record says so.
    alone = archive(tmp_path / "alone", {"seven.nv": b"7" * 7})
    report = migrate.convert_tree(alone, tmp_path / "alone-age",
                                  key_file=write_key(tmp_path / "k"),
                                  recipients=[identity.recipient], workers=1)
    (record,) = migrate.read_manifest(report.manifest).values()
    assert (record["status"], record["key_check"], record["key_confirmed_by"]) == \
        ("ok", "fill", None)
