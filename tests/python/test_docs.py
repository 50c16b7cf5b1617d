"""The complete example of docs/python.md runs as it stands and prints what the doc says."""

import os
import re
from pathlib import Path

from conftest import run_python


def test_the_complete_example_runs():
    source = Path(os.environ.get("NORVANE_SOURCE_DIR", Path(__file__).parents[2]))
    doc = (source / "docs" / "python.md").read_text()
    section = doc[doc.index("## A complete example"):]
    block = re.search(r"```python\n(.*?)\n```", section, re.S).group(1)
    result = run_python(block)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        "LibraryException WARNING!: Zavidiz Cypher requires a key of at least six characters.",
        "sha1: a557be7d4b6d128ec5d352700b2dff08d6968124",
        "norvane40 ok",
    ]


def test_the_typed_user_script_runs():
    script = Path(__file__).parent / "typing" / "user_script.py"
    result = run_python(script.read_text())
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("typed ok 16 8 4 CBC 0102030405060708 a9993e36")


def test_every_public_name_has_a_docstring():
    import inspect

    import norvane

    missing = []
    for name in norvane.__all__:
        obj = getattr(norvane, name)
        if not (inspect.isclass(obj) or inspect.isfunction(obj)):
            continue
        if not inspect.getdoc(obj):
            missing.append(name)
        if not inspect.isclass(obj) or issubclass(obj, BaseException):
            continue
        for member, value in vars(obj).items():
            if member.startswith("_") or isinstance(value, (str, int)):
                continue
            if not (value.__doc__ or "").strip():
                missing.append(f"{name}.{member}")
    assert not missing
