"""Blowfish (the library's TDCP_blowfish) in ECB, CBC and 8-bit CFB. Blowfish is a legacy
cipher (its 64-bit block is small for large volumes); it is kept for existing data."""

from __future__ import annotations

import threading
from typing import Any, Optional, overload

from . import _blowfish_modes, _native
from ._blowfish_modes import BlowfishMode
from ._buffers import Buffer, TextLike, WritableBuffer
from ._errors import InvalidArgumentError
from ._handle import OwnedHandle

BLOCK_SIZE = 8

_ENCIPHER, _DECIPHER = 1, -1
# The operations of _native.blowfish_run: ECB, CBC and CFB8, enciphering (+) or deciphering.
_ECB, _CBC, _CFB8 = 1, 2, 3

_NAMES = {_ENCIPHER: "encipher", _DECIPHER: "decipher"}


class Blowfish(OwnedHandle):
    """A keyed Blowfish cipher. The key is 1 to 56 bytes (8 to 448 bits; str as UTF-8); iv is
    the 8-byte start vector of CBC and CFB, or None for the one derived from the key (the
    all-ones block enciphered, the same for every message under that key).

    Each mode method takes bytes-like data and returns the result as bytes, or, with out
    (a writable buffer of the same size, which may be data itself), writes it there without
    a copy and returns None. CBC and CFB continue the chain across calls; reset() returns to
    the start vector. The library keeps one chain for both directions, so after enciphering
    in CBC or CFB a decipher call (or the other way round) raises InvalidArgumentError until
    reset(): going on would silently give wrong bytes. ECB has no chain and mixes freely.
    An object may be shared by threads (each call holds its lock); it cannot be copied or
    pickled.

    Blowfish.new(key, Blowfish.MODE_CBC, iv=...) gives the shape of pycryptodome's Blowfish
    instead (BlowfishMode: encrypt, decrypt, iv, a random IV when none is given, whole blocks
    only in CBC); block_size and key_size are pycryptodome's attributes.
    """

    MODE_ECB = _blowfish_modes.MODE_ECB
    MODE_CBC = _blowfish_modes.MODE_CBC
    MODE_CFB = _blowfish_modes.MODE_CFB
    block_size = _blowfish_modes.BLOCK_SIZE
    key_size = _blowfish_modes.KEY_SIZE

    @staticmethod
    def new(key: Buffer, mode: int, iv: Optional[Buffer] = None, *,
            IV: Optional[Buffer] = None, segment_size: int = 8) -> BlowfishMode:
        """A Blowfish cipher in mode (MODE_ECB, MODE_CBC or MODE_CFB) in pycryptodome's shape,
        under key (1 to 56 bytes), with the start vector iv (8 bytes; a random one from
        os.urandom when none is given; ECB takes none)."""
        return _blowfish_modes.new(key, mode, iv, IV=IV, segment_size=segment_size)

    def __init__(self, key: TextLike, iv: Optional[Buffer] = None) -> None:
        self._lock = threading.Lock()
        self._direction = 0  # the chain's direction since the last init or reset, 0: none
        self._open(_native.blowfish_create, key, iv)

    @classmethod
    def from_passphrase(cls, passphrase: TextLike) -> Blowfish:
        """Keyed with the SHA-1 digest of the passphrase (str as UTF-8) and the derived vector,
        as the library's InitStr."""
        self = cls.__new__(cls)
        self._lock = threading.Lock()
        self._direction = 0
        self._open(_native.blowfish_create, passphrase, None, True)
        return self

    def reset(self) -> None:
        """Returns the chaining vector to the start vector; either direction may follow."""
        with self._lock:
            _native.blowfish_control(self._live(), False)
            self._direction = 0

    def burn(self) -> None:
        """Overwrites the key state; every mode fails afterwards."""
        with self._lock:
            _native.blowfish_control(self._live(), True)
            self._direction = 0

    def _run(self, operation: int, data: Any, out: Any, direction: int) -> Optional[bytes]:
        with self._lock:
            handle = self._live()
            if direction:
                if self._direction == -direction:
                    raise InvalidArgumentError(
                        f"the chain was last used to {_NAMES[-direction]}: call reset() "
                        f"before you {_NAMES[direction]} with it")
            result = _native.blowfish_run(handle, operation, data, out)
            if direction:
                self._direction = direction
            return result

    @overload
    def encrypt_ecb(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def encrypt_ecb(self, data: Buffer, out: WritableBuffer) -> None: ...

    def encrypt_ecb(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Enciphers each 8-byte block alone (data must be whole blocks)."""
        return self._run(_ECB, data, out, 0)

    @overload
    def decrypt_ecb(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def decrypt_ecb(self, data: Buffer, out: WritableBuffer) -> None: ...

    def decrypt_ecb(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Deciphers each 8-byte block alone (data must be whole blocks)."""
        return self._run(-_ECB, data, out, 0)

    @overload
    def encrypt_cbc(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def encrypt_cbc(self, data: Buffer, out: WritableBuffer) -> None: ...

    def encrypt_cbc(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Enciphers in CBC; a last partial block is the exclusive-or with the encipherment of
        the chaining vector and does not advance it."""
        return self._run(_CBC, data, out, _ENCIPHER)

    @overload
    def decrypt_cbc(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def decrypt_cbc(self, data: Buffer, out: WritableBuffer) -> None: ...

    def decrypt_cbc(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Deciphers what encrypt_cbc gave, continuing the chain across calls as it does."""
        return self._run(-_CBC, data, out, _DECIPHER)

    @overload
    def encrypt_cfb8(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def encrypt_cfb8(self, data: Buffer, out: WritableBuffer) -> None: ...

    def encrypt_cfb8(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Enciphers in cipher feedback, 8 bits at a time."""
        return self._run(_CFB8, data, out, _ENCIPHER)

    @overload
    def decrypt_cfb8(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def decrypt_cfb8(self, data: Buffer, out: WritableBuffer) -> None: ...

    def decrypt_cfb8(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Deciphers what encrypt_cfb8 gave, 8 bits at a time."""
        return self._run(-_CFB8, data, out, _DECIPHER)
