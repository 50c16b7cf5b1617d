"""Blowfish (the library's TDCP_blowfish) in ECB, CBC and 8-bit CFB. Blowfish is a legacy
cipher (its 64-bit block is small for large volumes); it is kept for existing data."""

from __future__ import annotations

import ctypes
import threading
from typing import Any, Dict, Optional, overload

from . import _lib
from ._buffers import INT32_MAX, Buffer, TextLike, WritableBuffer, integer, readable, wipe, \
    writable
from ._errors import InvalidArgumentError
from ._handle import OwnedHandle

BLOCK_SIZE = 8

_ENCIPHER, _DECIPHER = 1, -1
_QUICK_LIMIT = _lib.QUICK_LIMIT
_quick: Dict[str, Any] = {}


def _quick_function(name: str) -> Any:
    """The mode function name on the loader that keeps the interpreter's lock."""
    function = _quick[name] = getattr(_lib.for_size(0), name)
    return function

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
    """

    _destroy = "nv_blowfish_destroy"

    def __init__(self, key: TextLike, iv: Optional[Buffer] = None) -> None:
        self._lock = threading.Lock()
        self._direction = 0  # the chain's direction since the last init or reset, 0: none
        key_data, key_size = readable(key, text=True)
        bits = integer(key_size * 8, 0, INT32_MAX, "the key's size in bits")
        iv_data = None
        if iv is not None:
            iv_data, iv_size = readable(iv)
            if iv_size != BLOCK_SIZE:
                raise InvalidArgumentError("the IV must be 8 bytes")
        self._open("nv_blowfish_create")
        _lib.check(_lib.lib().nv_blowfish_init(self._live(), key_data, bits, iv_data))

    @classmethod
    def from_passphrase(cls, passphrase: TextLike) -> Blowfish:
        """Keyed with the SHA-1 digest of the passphrase (str as UTF-8) and the derived vector,
        as the library's InitStr."""
        self = cls.__new__(cls)
        self._lock = threading.Lock()
        self._direction = 0
        data, size = readable(passphrase, text=True)
        self._open("nv_blowfish_create")
        _lib.check(_lib.lib().nv_blowfish_init_str(self._live(), data, size))
        return self

    def reset(self) -> None:
        """Returns the chaining vector to the start vector; either direction may follow."""
        with self._lock:
            _lib.check(_lib.lib().nv_blowfish_reset(self._live()))
            self._direction = 0

    def burn(self) -> None:
        """Overwrites the key state; every mode fails afterwards."""
        with self._lock:
            _lib.check(_lib.lib().nv_blowfish_burn(self._live()))
            self._direction = 0

    def _run(self, name: str, data: Any, out: Any, blocks: bool,
             direction: int) -> Optional[bytes]:
        source: Any
        target: Any
        if out is None:
            if type(data) is bytes:  # the common case, kept short
                source, size = data, len(data)
            else:
                source, size = readable(data)
            target = (ctypes.c_char * size)() if size else None
        else:
            target, size = writable(out)
            if out is data:
                source = target
            else:
                source, data_size = readable(data)
                if data_size != size:
                    raise InvalidArgumentError("out must have the size of data")
        count = size
        if blocks:
            if size % BLOCK_SIZE:
                raise InvalidArgumentError("ECB takes whole 8-byte blocks")
            count = size // BLOCK_SIZE
        function = (_quick.get(name) or _quick_function(name)) if size <= _QUICK_LIMIT \
            else getattr(_lib.lib(), name)
        with self._lock:
            handle = self._live()
            if direction:
                if self._direction == -direction:
                    raise InvalidArgumentError(
                        f"the chain was last used to {_NAMES[-direction]}: call reset() "
                        f"before you {_NAMES[direction]} with it")
                self._direction = direction
            status = function(handle, source, target, count)
        if status:
            if out is None and target is not None:
                wipe(target)
            _lib.raise_for(status)
        if out is not None:
            return None
        if target is None:
            return b""
        result: bytes = target.raw
        if direction == _DECIPHER or (blocks and name.startswith("nv_blowfish_decrypt")):
            wipe(target)  # plain text
        return result

    @overload
    def encrypt_ecb(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def encrypt_ecb(self, data: Buffer, out: WritableBuffer) -> None: ...

    def encrypt_ecb(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Enciphers each 8-byte block alone (data must be whole blocks)."""
        return self._run("nv_blowfish_encrypt_ecb_blocks", data, out, True, 0)

    @overload
    def decrypt_ecb(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def decrypt_ecb(self, data: Buffer, out: WritableBuffer) -> None: ...

    def decrypt_ecb(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Deciphers each 8-byte block alone (data must be whole blocks)."""
        return self._run("nv_blowfish_decrypt_ecb_blocks", data, out, True, 0)

    @overload
    def encrypt_cbc(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def encrypt_cbc(self, data: Buffer, out: WritableBuffer) -> None: ...

    def encrypt_cbc(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Enciphers in CBC; a last partial block is the exclusive-or with the encipherment of
        the chaining vector and does not advance it."""
        return self._run("nv_blowfish_encrypt_cbc", data, out, False, _ENCIPHER)

    @overload
    def decrypt_cbc(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def decrypt_cbc(self, data: Buffer, out: WritableBuffer) -> None: ...

    def decrypt_cbc(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Deciphers what encrypt_cbc gave, continuing the chain across calls as it does."""
        return self._run("nv_blowfish_decrypt_cbc", data, out, False, _DECIPHER)

    @overload
    def encrypt_cfb8(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def encrypt_cfb8(self, data: Buffer, out: WritableBuffer) -> None: ...

    def encrypt_cfb8(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Enciphers in cipher feedback, 8 bits at a time."""
        return self._run("nv_blowfish_encrypt_cfb8", data, out, False, _ENCIPHER)

    @overload
    def decrypt_cfb8(self, data: Buffer, out: None = None) -> bytes: ...

    @overload
    def decrypt_cfb8(self, data: Buffer, out: WritableBuffer) -> None: ...

    def decrypt_cfb8(self, data: Buffer, out: Optional[WritableBuffer] = None) -> Optional[bytes]:
        """Deciphers what encrypt_cfb8 gave, 8 bits at a time."""
        return self._run("nv_blowfish_decrypt_cfb8", data, out, False, _DECIPHER)
