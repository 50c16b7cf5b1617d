"""How the package finds the library: NORVANE_LIBRARY, a copy beside the package, the system's
loader; and the other build, norvane30."""

import os
import shutil
import sys
from pathlib import Path

import norvane
from conftest import run_python

LIBRARY = os.environ.get("NORVANE_LIBRARY", "")
PACKAGE = Path(norvane.__file__).resolve().parent


def test_the_named_library_is_used():
    other = os.environ.get("NORVANE_LIBRARY30")
    assert other, "ctest names the norvane30 build in NORVANE_LIBRARY30"
    result = run_python("import norvane; print(norvane.library_name(), norvane.host_version(),"
                        " norvane.library_path())", {"NORVANE_LIBRARY": other})
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["norvane30", "3", other]


def test_a_named_library_that_does_not_load_is_an_error_naming_it(tmp_path):
    missing = str(tmp_path / "libnothing.so")
    result = run_python("import norvane\ntry:\n norvane.sha1_digest(b'')\n"
                        "except norvane.LibraryNotFoundError as e:\n print('ERR', e)",
                        {"NORVANE_LIBRARY": missing})
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("ERR") and missing in result.stdout
    assert "NORVANE_LIBRARY" in result.stdout


def test_a_copy_beside_the_package_then_the_system(tmp_path):
    copy = tmp_path / "norvane"
    shutil.copytree(PACKAGE, copy, ignore=shutil.ignore_patterns("__pycache__", "*norvane40*"))
    env = {"NORVANE_LIBRARY": None, "PYTHONPATH": str(tmp_path),
           "LD_LIBRARY_PATH": None}
    probe = ("import norvane\ntry:\n print(norvane.library_path())\n"
             "except norvane.LibraryNotFoundError as e:\n print('ERR', e)")
    if sys.platform.startswith("linux"):
        # Without a copy, and (normally) without an installed library: the error lists the
        # places tried.
        result = run_python(probe, env)
        assert result.returncode == 0, result.stderr
        if result.stdout.startswith("ERR"):
            assert str(copy / "libnorvane40.so") in result.stdout
            assert "libnorvane40.so.2" in result.stdout
        shutil.copy(LIBRARY, copy / "libnorvane40.so")
        result = run_python(probe, env)
        assert result.returncode == 0, result.stderr
        assert result.stdout.strip() == str(copy / "libnorvane40.so")
