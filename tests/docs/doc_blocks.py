#!/usr/bin/env python3
"""The shell blocks of the README and of docs/*.md, and what runs them.

Every ```sh (or ```bash) block has an HTML comment on the line above it that says either which
test runs it as written, or why none can:

    <!-- run: docs.readme_use -->
    <!-- not run: needs root and the network (apt-get install) -->

    doc_blocks.py check SOURCE_DIR TEST_NAME...   every block marked; each run: names a test
    doc_blocks.py extract FILE TEST_NAME          the blocks that TEST_NAME runs, in order
"""

import pathlib
import re
import sys

MARK = re.compile(r"^<!-- (run: (?P<test>[\w.]+)|not run: (?P<reason>.+\S)) -->$")
FENCE = re.compile(r"^```(sh|bash)$")
# The verification procedure of docs/migration.md runs as written in the archive
# conversion's own tests (tests/migrate).
EXEMPT = {("docs/migration.md", "## How to verify")}


def blocks(path):
    """(line number, mark or None, heading, text) of each shell block of the file."""
    lines = path.read_text(encoding="utf-8").split("\n")
    heading, found, i = "", [], 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("## "):
            heading = line
        if FENCE.match(line):
            mark = MARK.match(lines[i - 1]) if i > 0 else None
            end = i + 1
            while end < len(lines) and lines[end] != "```":
                end += 1
            found.append((i + 1, mark, heading, "\n".join(lines[i + 1:end])))
            i = end
        i += 1
    return found


def check(source, tests):
    docs = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    problems, count = [], 0
    for doc in docs:
        name = doc.relative_to(source).as_posix()
        for line, mark, heading, _ in blocks(doc):
            count += 1
            if (name, heading) in EXEMPT:
                continue
            if mark is None:
                problems.append(f"{name}:{line}: a shell block without '<!-- run: TEST -->' or "
                                "'<!-- not run: REASON -->' on the line above it")
            elif mark["test"] and mark["test"] not in tests:
                problems.append(f"{name}:{line}: run by {mark['test']}, which is no test of "
                                "this build")
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"all {count} shell blocks of the README and docs/ are run by a test or say why not")
    return 0


def extract(path, test):
    chosen = [text for _, mark, _, text in blocks(path) if mark and mark["test"] == test]
    if not chosen:
        sys.exit(f"{path}: no block marked 'run: {test}'")
    print("\n".join(chosen))
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "check":
        sys.exit(check(pathlib.Path(sys.argv[2]), set(sys.argv[3:])))
    if len(sys.argv) == 4 and sys.argv[1] == "extract":
        sys.exit(extract(pathlib.Path(sys.argv[2]), sys.argv[3]))
    sys.exit(__doc__)
