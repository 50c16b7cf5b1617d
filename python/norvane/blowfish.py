"""Blowfish (the library's TDCP_blowfish) in ECB, CBC and 8-bit CFB. Blowfish is a legacy
cipher (its 64-bit block is small for large volumes); it is kept for existing data."""

from __future__ import annotations

import ctypes
from typing import Any, Optional

from . import _lib
from ._buffers import BytesLike, TextLike, readable, wipe, writable
from ._errors import InvalidArgumentError
from ._handle import OwnedHandle

BLOCK_SIZE = 8


class Blowfish(OwnedHandle):
    """A keyed Blowfish cipher. The key is 1 to 56 bytes (8 to 448 bits); iv is the 8-byte
    start vector of CBC and CFB, or None for the one derived from the key (the all-ones block
    enciphered, the same for every message under that key).

    Each mode method takes bytes-like data and returns the result as bytes, or, with out
    (a writable buffer of the same size, which may be data itself), writes it there without
    a copy and returns None. CBC and CFB continue the chain across calls; reset() returns to
    the start vector.
    """

    _destroy = "nv_blowfish_destroy"

    def __init__(self, key: BytesLike, iv: Optional[BytesLike] = None) -> None:
        self._handle = ctypes.c_void_p()
        _lib.check(_lib.lib().nv_blowfish_create(ctypes.byref(self._handle)))
        key_data, key_size = readable(key)
        iv_data = None
        if iv is not None:
            iv_data, iv_size = readable(iv)
            if iv_size != 8:
                raise InvalidArgumentError("the IV must be 8 bytes", -9)
        _lib.check(_lib.lib().nv_blowfish_init(self._handle, key_data, key_size * 8, iv_data))

    @classmethod
    def from_passphrase(cls, passphrase: TextLike) -> "Blowfish":
        """Keyed with the SHA-1 digest of the passphrase (str as UTF-8) and the derived vector,
        as the library's InitStr."""
        self = cls.__new__(cls)
        self._handle = ctypes.c_void_p()
        _lib.check(_lib.lib().nv_blowfish_create(ctypes.byref(self._handle)))
        data, size = readable(passphrase)
        _lib.check(_lib.lib().nv_blowfish_init_str(self._handle, data, size))
        return self

    def reset(self) -> None:
        """Returns the chaining vector to the start vector."""
        _lib.check(_lib.lib().nv_blowfish_reset(self._handle))

    def burn(self) -> None:
        """Overwrites the key state; every mode fails afterwards."""
        _lib.check(_lib.lib().nv_blowfish_burn(self._handle))

    def _run(self, name: str, data: Any, out: Any, blocks: bool) -> Optional[bytes]:
        function = getattr(_lib.lib(), name)
        if out is None:
            source, size = readable(data)
            count = self._count(size, blocks)
            result = ctypes.create_string_buffer(max(size, 1))
            try:
                _lib.check(function(self._handle, source, result, count))
                return result.raw[:size]
            finally:
                wipe(result)
        target, size = writable(out)
        if out is data:
            source = target
        else:
            source, data_size = readable(data)
            if data_size != size:
                raise InvalidArgumentError("out must have the size of data", -9)
        _lib.check(function(self._handle, source, target, self._count(size, blocks)))
        return None

    @staticmethod
    def _count(size: int, blocks: bool) -> int:
        if not blocks:
            return size
        if size % BLOCK_SIZE:
            raise InvalidArgumentError("ECB takes whole 8-byte blocks", -9)
        return size // BLOCK_SIZE

    def encrypt_ecb(self, data: BytesLike, out: Any = None) -> Optional[bytes]:
        """Each 8-byte block alone (data must be whole blocks)."""
        return self._run("nv_blowfish_encrypt_ecb_blocks", data, out, True)

    def decrypt_ecb(self, data: BytesLike, out: Any = None) -> Optional[bytes]:
        return self._run("nv_blowfish_decrypt_ecb_blocks", data, out, True)

    def encrypt_cbc(self, data: BytesLike, out: Any = None) -> Optional[bytes]:
        """CBC; a last partial block is the exclusive-or with the encipherment of the chaining
        vector and does not advance it."""
        return self._run("nv_blowfish_encrypt_cbc", data, out, False)

    def decrypt_cbc(self, data: BytesLike, out: Any = None) -> Optional[bytes]:
        return self._run("nv_blowfish_decrypt_cbc", data, out, False)

    def encrypt_cfb8(self, data: BytesLike, out: Any = None) -> Optional[bytes]:
        """Cipher feedback, 8 bits at a time."""
        return self._run("nv_blowfish_encrypt_cfb8", data, out, False)

    def decrypt_cfb8(self, data: BytesLike, out: Any = None) -> Optional[bytes]:
        return self._run("nv_blowfish_decrypt_cfb8", data, out, False)
