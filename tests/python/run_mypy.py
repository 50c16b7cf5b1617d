"""mypy --strict over the package, the Python blocks of docs/python.md and a user's script
(typing/user_script.py): run_mypy.py SOURCE_DIR CACHE_DIR. Needs mypy (Debian's
python3-mypy); ctest runs it as python.mypy."""

import re
import sys
import tempfile
from pathlib import Path

from mypy import api


def main() -> int:
    source, cache = Path(sys.argv[1]), sys.argv[2]
    doc = (source / "docs" / "python.md").read_text()
    blocks = re.findall(r"```python\n(.*?)\n```", doc, re.S)
    if not blocks:
        print("no Python blocks in docs/python.md")
        return 1
    with tempfile.TemporaryDirectory() as folder:
        files = []
        for index, block in enumerate(blocks):
            path = Path(folder) / f"doc_example_{index}.py"
            path.write_text(block + "\n")
            files.append(str(path))
        files.append(str(source / "tests" / "python" / "typing" / "user_script.py"))
        out, err, status = api.run(
            ["--strict", "--cache-dir", cache, "--python-version", "3.8",
             str(source / "python" / "norvane"), *files])
    sys.stdout.write(out)
    sys.stderr.write(err)
    return status


if __name__ == "__main__":
    sys.exit(main())
