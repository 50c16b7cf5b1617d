"""Blowfish in the shape that pycryptodome's users know: Blowfish.new(key, Blowfish.MODE_CBC,
iv=...) gives an object with encrypt, decrypt, iv, block_size and mode, for the modes of the
library (ECB, CBC, CFB with 8-bit segments)."""

from __future__ import annotations

import os
import threading
from typing import Any, Optional, overload

from . import _native
from ._buffers import Buffer, WritableBuffer
from ._handle import OwnedHandle

BLOCK_SIZE = 8
MODE_ECB, MODE_CBC, MODE_CFB = 1, 2, 3
#: The key lengths the library takes, in bytes.
KEY_SIZE = range(1, 57)

# The operations of _native.blowfish_run, by mode (enciphering; deciphering is the negative).
_OPERATIONS = {MODE_ECB: 1, MODE_CBC: 2, MODE_CFB: 3}
_NAMES = {MODE_ECB: "ECB", MODE_CBC: "CBC", MODE_CFB: "CFB"}


def _bytes_like(value: Any, what: str) -> Buffer:
    if isinstance(value, str):
        raise TypeError(f"{what} must be bytes-like, not str")
    return value  # type: ignore[no-any-return]


class BlowfishMode(OwnedHandle):
    """One Blowfish cipher in one mode, as Blowfish.new makes it: encrypt() and decrypt() take
    bytes-like data and return bytes (or write into output, a writable buffer of the same size,
    and return None). CBC takes whole 8-byte blocks only (ValueError otherwise, as there is no
    padding); ECB too; CFB any length. A CBC or CFB object either enciphers or deciphers: the
    other direction after the first call raises TypeError. iv is the start vector (drawn from
    os.urandom when none was given). An object may be shared by threads; it cannot be copied
    or pickled."""

    block_size = BLOCK_SIZE

    def __init__(self, key: Buffer, mode: int, iv: Optional[Buffer], segment_size: int) -> None:
        self._lock = threading.Lock()
        self._direction = 0
        key = _bytes_like(key, "the key")
        size = memoryview(key).nbytes
        if size not in KEY_SIZE:
            raise ValueError(f"Incorrect Blowfish key length ({size} bytes)")
        if mode not in _OPERATIONS:
            raise ValueError(f"Unsupported mode for Blowfish: {mode!r} (MODE_ECB, MODE_CBC or "
                             "MODE_CFB)")
        self.mode = mode
        if mode == MODE_ECB:
            if iv is not None:
                raise TypeError("ECB mode takes no IV")
            self._iv: Optional[bytes] = None
        else:
            if mode == MODE_CFB and segment_size != 8:
                raise ValueError("Blowfish here has CFB with 8-bit segments only")
            if iv is None:
                iv = os.urandom(BLOCK_SIZE)
            iv = bytes(_bytes_like(iv, "the IV"))
            if len(iv) != BLOCK_SIZE:
                raise ValueError(f"Incorrect IV length (it must be {BLOCK_SIZE} bytes long)")
            self._iv = iv
        self._operation = _OPERATIONS[mode]
        self._whole_blocks = mode != MODE_CFB
        self._open(_native.blowfish_create, key, self._iv)

    @property
    def iv(self) -> bytes:
        """The start vector (CBC and CFB; an ECB object has none: AttributeError)."""
        if self._iv is None:
            raise AttributeError("an ECB cipher has no IV")
        return self._iv

    IV = iv

    def _run(self, direction: int, data: Any, output: Any) -> Optional[bytes]:
        if isinstance(data, str):
            raise TypeError("a bytes-like object is required, not 'str'")
        if self._whole_blocks and len(memoryview(data).cast("B")) % BLOCK_SIZE:
            raise ValueError(f"Data must be padded to {BLOCK_SIZE} byte boundary in "
                             f"{_NAMES[self.mode]} mode")
        with self._lock:
            handle = self._live()
            if self.mode != MODE_ECB:
                if self._direction == -direction:
                    first, then = ("decrypt", "encrypt") if direction > 0 else \
                        ("encrypt", "decrypt")
                    raise TypeError(f"{then}() cannot be called after {first}()")
                self._direction = direction
            return _native.blowfish_run(handle, direction * self._operation, data, output)

    @overload
    def encrypt(self, plaintext: Buffer, output: None = None) -> bytes: ...

    @overload
    def encrypt(self, plaintext: Buffer, output: WritableBuffer) -> None: ...

    def encrypt(self, plaintext: Buffer,
                output: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Enciphers plaintext, continuing the chain of earlier calls (CBC, CFB)."""
        return self._run(1, plaintext, output)

    @overload
    def decrypt(self, ciphertext: Buffer, output: None = None) -> bytes: ...

    @overload
    def decrypt(self, ciphertext: Buffer, output: WritableBuffer) -> None: ...

    def decrypt(self, ciphertext: Buffer,
                output: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Deciphers ciphertext, continuing the chain of earlier calls (CBC, CFB)."""
        return self._run(-1, ciphertext, output)


def new(key: Buffer, mode: int, iv: Optional[Buffer] = None, *,
        IV: Optional[Buffer] = None, segment_size: int = 8) -> BlowfishMode:
    """A Blowfish cipher in mode (MODE_ECB, MODE_CBC or MODE_CFB) under key (1 to 56 bytes),
    with the start vector iv (8 bytes; a random one when none is given; ECB takes none)."""
    if IV is not None:
        if iv is not None:
            raise TypeError("give iv or IV, not both")
        iv = IV
    return BlowfishMode(key, mode, iv, segment_size)
