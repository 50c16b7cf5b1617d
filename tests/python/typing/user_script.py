"""A user's script that mypy --strict must accept with the package's hints (run_mypy.py); it
also runs, so the hints and the runtime agree."""

from __future__ import annotations

import array
import mmap

import norvane
from norvane import Mode

KEY = "secret-key"

with norvane.Cipher(Mode.CBC, iv=bytes(range(1, 9))) as cipher:
    same: norvane.Cipher = cipher  # __enter__ gives the object's own type
    cipher.mode = "cbc"
    cipher.mode = 3
    mode: Mode = cipher.mode
    cipher.iv = bytearray(range(1, 9))
    iv: bytes = cipher.iv
    line: str = cipher.encrypt_string("text", KEY)
    text: bytes = cipher.decrypt_text(line, b"secret-key")
    words = array.array("I", [1, 2, 3, 4])
    cipher.encrypt_buffer(words, bytearray(b"secret-key"))
    with mmap.mmap(-1, 16) as mapped:
        cipher.encrypt_buffer(mapped, memoryview(b"secret-key"))
    sealed: bytes = cipher.encrypt(bytes(16), KEY)

with norvane.Blowfish(bytes(16)) as bf:
    result: bytes = bf.encrypt_cbc(b"eight by")
    out = bytearray(8)
    nothing: None = bf.encrypt_cbc(b"eight by", out=out)
    blocks: bytes = bf.encrypt_ecb(array.array("B", bytes(8)))
    bf.reset()
    plain: bytes = bf.decrypt_cbc(result)

hashed: norvane.Sha1 = norvane.new("sha1", data=b"", usedforsecurity=False)
hashed.update(memoryview(b"abc"))
twin: norvane.Sha1 = hashed.copy()
digest: bytes = norvane.sha1(b"abc", usedforsecurity=True).digest()
hexdigest: str = norvane.sha1_digest(bytearray(b"abc")).hex()
cell: int = norvane.table_cell(1, 2)
try:
    norvane.Cipher().encrypt(bytes(8), "short")
except ValueError as error:
    assert isinstance(error, norvane.LibraryException)
print("typed ok", len(sealed), len(plain), len(text), mode.name, iv.hex(), hexdigest, cell,
      same is cipher, nothing, len(blocks), twin.hexdigest() == hashed.hexdigest(), digest.hex())
