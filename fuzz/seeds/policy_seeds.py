#!/usr/bin/env python3
"""Writes seed inputs that need no library: the format policy table's inputs for the
whole-input targets, and small command lines, lists and texts for the tool's and the age
writer's targets. fuzz/seeds/make_corpus.sh runs it after the library's own seeds."""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def put(corpus: pathlib.Path, target: str, name: str, data: bytes) -> None:
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def policy_rows():
    table = ROOT / "tests" / "data" / "format_policy.tsv"
    for line in table.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        name, key, data = line.split("\t")[:3]
        yield name, key.encode(), b"" if data == "-" else bytes.fromhex(data)


def slug(name: str) -> str:
    return "policy-" + "".join(c if c.isalnum() else "-" for c in name).strip("-")


def main(corpus: pathlib.Path) -> None:
    # The codec's own seeds serve the C interface's whole-input call too: the same layout.
    for seed in sorted((corpus / "form_codec").glob("*")):
        if not seed.name.startswith("policy-"):
            put(corpus, "capi_decrypt_stream", seed.name, seed.read_bytes())
    for name, key, data in policy_rows():
        is_line = not data or data[0] in b" \t\r\nE"
        for piece in (0, 7):
            # flags, piece size, key length, key, input: the layout of both targets
            seed = bytes([0, piece, len(key)]) + key + data
            put(corpus, "capi_decrypt_stream", f"{slug(name)}-{piece}", seed)
        put(corpus, "form_codec", slug(name), bytes([1 if is_line else 0, 3, len(key)]) + key + data)

    lines = {
        "sha1-options": [b"-c", b"--quiet", b"--jobs=4", b"sums.txt", b"--", b"-x"],
        "abbreviations": [b"--ch", b"--key-f", b"k", b"--tag", b"file"],
        "cluster": [b"-cqj2", b"-R", b"-", b"--expect-sha1", b"", b"a"],
        "errors": [b"--qu", b"--bogus", b"-z", b"--jobs"],
    }
    for name, words in lines.items():
        put(corpus, "tool_options", name, b"\0" + b"\0".join(words))
    put(corpus, "tool_options", "stop-at-word", b"\1" + b"\0".join([b"-q", b"sha1", b"-c"]))

    digest = b"da39a3ee5e6b4b0d3255bfef95601890afd80709"
    lists = {
        "plain": b"f\0" + digest + b"  empty\n",
        "binary": b"f\0" + digest + b" *empty\n#c\n\n",
        "tagged": b"a b\0SHA1 (empty) = " + digest + b"\n",
        "reversed": b"x\0" + digest + b" empty\r\n" + digest + b" other\n",
        "escaped": b"n\\m\0\\" + digest + b"  a\\\\b\\nc\n",
        "improper": b"q\0nothing here\n" + digest[:39] + b"  short\n",
    }
    for name, data in lists.items():
        put(corpus, "sha1_check_list", name, bytes([data.index(b"\0")]) + data.replace(b"\0", b"", 1))

    recipient = b"age1t4pslpshm2jynfmmgtwf3j6jjylza8pny5qnd0hex93rl527na8qcjzdem"
    texts = {
        "small": (recipient, 0, 0, b"attack at dawn"),
        "armor": (recipient, 1, 5, b"a text for the armor " * 10),
        "chunks": (recipient.upper(), 2 * 17, 200, b"x" * 4000),
        "secret-key": (b"AGE-SECRET-KEY-1" + b"Q" * 58, 0, 1, b""),
        "empty": (b"", 1, 0, b""),
    }
    for name, (rcpt, flags, piece, text) in texts.items():
        put(corpus, "age_writer", name, bytes([len(rcpt)]) + rcpt + bytes([flags, piece]) + text)


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "fuzz" / "corpus")
