"""Finds and loads the norvane shared library through ctypes, and declares its C functions."""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from typing import Any, Dict, List, NoReturn, Optional, Tuple

from ._errors import LibraryNotFoundError, error_for

#: The environment variable that names the library file to load.
ENVIRONMENT_VARIABLE = "NORVANE_LIBRARY"

_STDCALL = sys.platform == "win32" and ctypes.sizeof(ctypes.c_void_p) == 4
_Loader = ctypes.WinDLL if _STDCALL else ctypes.CDLL  # type: ignore[attr-defined]
FUNCTYPE = ctypes.WINFUNCTYPE if _STDCALL else ctypes.CFUNCTYPE  # type: ignore[attr-defined]

if sys.platform == "win32":
    _BESIDE = ["norvane40.dll", "libnorvane40.dll"]
    _SYSTEM = ["norvane40.dll", "libnorvane40.dll"]
elif sys.platform == "darwin":
    _BESIDE = ["libnorvane40.dylib", "libnorvane40.1.dylib"]
    _SYSTEM = ["libnorvane40.1.dylib", "libnorvane40.dylib"]
else:
    _BESIDE = ["libnorvane40.so", "libnorvane40.so.1"]
    _SYSTEM = ["libnorvane40.so.1", "libnorvane40.so"]

c_int = ctypes.c_int
c_size_t = ctypes.c_size_t
c_uint64 = ctypes.c_uint64
c_void_p = ctypes.c_void_p
c_char_p = ctypes.c_char_p
P = ctypes.POINTER

READ_FN = FUNCTYPE(ctypes.c_int32, c_void_p, c_void_p, ctypes.c_int32)
WRITE_FN = FUNCTYPE(ctypes.c_int32, c_void_p, c_void_p, ctypes.c_int32)
SEEK_FN = FUNCTYPE(ctypes.c_int64, c_void_p, ctypes.c_int64, ctypes.c_int32)
SIZE_FN = FUNCTYPE(ctypes.c_int64, c_void_p)
SET_SIZE_FN = FUNCTYPE(ctypes.c_int32, c_void_p, ctypes.c_int64)


class StreamCallbacks(ctypes.Structure):
    """nv_stream_callbacks."""

    _fields_ = [
        ("context", c_void_p),
        ("read", READ_FN),
        ("write", WRITE_FN),
        ("seek", SEEK_FN),
        ("size", SIZE_FN),
        ("set_size", SET_SIZE_FN),
    ]


_H = c_void_p  # every handle
_S = c_int  # every status

# name: (result type, argument types) of every function of norvane_c.h that the package
# calls; tests/python/test_declarations.py checks them against the header.
_PROTOTYPES: Dict[str, Tuple[Any, List[Any]]] = {
    "nv_status_name": (c_char_p, [c_int]),
    "nv_last_error_code": (c_int, []),
    "nv_last_error_message": (c_char_p, []),
    "nv_last_error_copy": (_S, [c_char_p, c_size_t, P(c_size_t)]),
    "nv_api_version": (c_int, []),
    "nv_host_version": (c_int, []),
    "nv_library_name": (c_char_p, []),
    "nv_package_version": (c_char_p, []),
    "nv_cpu_path": (c_char_p, [c_int]),
    "nv_set_cpu_path": (_S, [c_int, c_char_p]),
    "nv_cpu_names_refused": (_S, [c_char_p, c_size_t, P(c_size_t)]),
    "nv_cipher_create": (_S, [P(_H)]),
    "nv_cipher_destroy": (_S, [_H]),
    "nv_cipher_set_mode": (_S, [_H, c_int]),
    "nv_cipher_get_mode": (_S, [_H, P(c_int)]),
    "nv_cipher_set_iv": (_S, [_H, c_void_p]),
    "nv_cipher_get_iv": (_S, [_H, c_void_p]),
    "nv_cipher_encrypt_buffer": (_S, [_H, c_void_p, ctypes.c_int32, c_void_p, c_size_t]),
    "nv_cipher_decrypt_buffer": (_S, [_H, c_void_p, ctypes.c_int32, c_void_p, c_size_t]),
    "nv_cipher_string_size": (_S, [_H, c_size_t, P(c_size_t)]),
    "nv_cipher_encrypt_string": (
        _S, [_H, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, P(c_size_t)]),
    "nv_cipher_decrypt_string": (
        _S, [_H, c_void_p, c_size_t, c_void_p, c_size_t, c_int, c_void_p, c_size_t,
             P(c_size_t)]),
    "nv_cipher_decrypt_text": (
        _S, [_H, c_void_p, c_size_t, c_void_p, c_size_t, c_int, c_void_p, c_size_t,
             P(c_size_t)]),
    "nv_cipher_encrypt_stream": (_S, [_H, P(StreamCallbacks), c_void_p, c_size_t]),
    "nv_cipher_decrypt_stream": (_S, [_H, P(StreamCallbacks), c_void_p, c_size_t]),
    "nv_cipher_encrypt_file": (_S, [_H, c_char_p, ctypes.c_int64, c_void_p, c_size_t]),
    "nv_cipher_decrypt_file": (_S, [_H, c_char_p, ctypes.c_int64, c_void_p, c_size_t]),
    "nv_mode_is_chained": (c_int, [c_int]),
    "nv_mode_name": (c_char_p, [c_int]),
    "nv_mode_from_name": (_S, [c_char_p, P(c_int)]),
    "nv_guess_form": (c_int, [c_void_p, c_size_t]),
    "nv_codec_size": (_S, [c_int, c_int, c_uint64, P(c_uint64)]),
    "nv_codec_bound": (_S, [c_int, c_int, c_size_t, P(c_size_t)]),
    "nv_writer_create": (_S, [P(_H), c_int, c_int, c_void_p, c_void_p, c_size_t, c_uint64]),
    "nv_writer_destroy": (_S, [_H]),
    "nv_writer_update": (_S, [_H, c_void_p, c_size_t, c_void_p, c_size_t, P(c_size_t)]),
    "nv_writer_finish": (_S, [_H, c_void_p, c_size_t, P(c_size_t)]),
    "nv_reader_create": (_S, [P(_H), c_int, c_void_p, c_size_t]),
    "nv_reader_destroy": (_S, [_H]),
    "nv_reader_set_input_size": (_S, [_H, c_uint64]),
    "nv_reader_update": (_S, [_H, c_void_p, c_size_t, c_void_p, c_size_t, P(c_size_t)]),
    "nv_reader_header": (_S, [_H, P(c_int), P(c_int), P(ctypes.c_int64), P(c_int),
                              P(c_uint64)]),
    "nv_reader_set_iv": (_S, [_H, c_void_p]),
    "nv_reader_set_tail": (_S, [_H, c_void_p, c_size_t]),
    "nv_reader_finish": (_S, [_H]),
    "nv_encrypt_stream": (_S, [P(StreamCallbacks), c_uint64, P(StreamCallbacks), c_int, c_int,
                               c_void_p, c_void_p, c_size_t]),
    "nv_decrypt_stream": (_S, [P(StreamCallbacks), P(StreamCallbacks), c_void_p, c_size_t]),
    "nv_encrypt_file": (_S, [c_char_p, c_char_p, c_int, c_int, c_void_p, c_void_p, c_size_t]),
    "nv_decrypt_file": (_S, [c_char_p, c_char_p, c_void_p, c_size_t]),
    "nv_sha1_create": (_S, [P(_H)]),
    "nv_sha1_destroy": (_S, [_H]),
    "nv_sha1_clone": (_S, [_H, P(_H)]),
    "nv_sha1_init": (_S, [_H]),
    "nv_sha1_update": (_S, [_H, c_void_p, c_size_t]),
    "nv_sha1_final": (_S, [_H, c_void_p]),
    "nv_sha1_burn": (_S, [_H]),
    "nv_sha1_digest": (_S, [c_void_p, c_size_t, c_void_p]),
    "nv_blowfish_create": (_S, [P(_H)]),
    "nv_blowfish_destroy": (_S, [_H]),
    "nv_blowfish_init": (_S, [_H, c_void_p, ctypes.c_int32, c_void_p]),
    "nv_blowfish_init_str": (_S, [_H, c_void_p, c_size_t]),
    "nv_blowfish_reset": (_S, [_H]),
    "nv_blowfish_burn": (_S, [_H]),
    "nv_blowfish_encrypt_ecb": (_S, [_H, c_void_p, c_void_p]),
    "nv_blowfish_decrypt_ecb": (_S, [_H, c_void_p, c_void_p]),
    "nv_blowfish_encrypt_ecb_blocks": (_S, [_H, c_void_p, c_void_p, c_size_t]),
    "nv_blowfish_decrypt_ecb_blocks": (_S, [_H, c_void_p, c_void_p, c_size_t]),
    "nv_blowfish_encrypt_cbc": (_S, [_H, c_void_p, c_void_p, c_size_t]),
    "nv_blowfish_decrypt_cbc": (_S, [_H, c_void_p, c_void_p, c_size_t]),
    "nv_blowfish_encrypt_cfb8": (_S, [_H, c_void_p, c_void_p, c_size_t]),
    "nv_blowfish_decrypt_cfb8": (_S, [_H, c_void_p, c_void_p, c_size_t]),
    "nv_table_cell": (_S, [ctypes.c_uint32, ctypes.c_uint32, P(ctypes.c_uint16)]),
    "nv_table_save": (_S, [c_char_p]),
}

#: The interface version this package needs at least.
API_VERSION = 2

# The codec's forms and calls (NV_FORM_*, NV_CODEC_*).
FORM_BYTES, FORM_LINE = 0, 1
CODEC_WRITER_UPDATE, CODEC_WRITER_FINISH, CODEC_READER_UPDATE = 0, 1, 2

_lock = threading.Lock()
_library: Optional[Any] = None
_library_path: Optional[str] = None


def _try_load(name: str, tried: List[str]) -> Optional[Any]:
    try:
        return _Loader(name)
    except OSError as error:
        tried.append(f"{name} ({error})")
        return None


def _load() -> Any:
    global _library, _library_path
    tried: List[str] = []
    candidates: List[str] = []
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        # An explicit choice: its failure is reported, not replaced by another library.
        library = _try_load(named, tried)
        if library is None:
            raise LibraryNotFoundError(
                f"the norvane library named by {ENVIRONMENT_VARIABLE} could not be loaded: "
                + "; ".join(tried))
        candidates = [named]
    else:
        library = None
        here = os.path.dirname(os.path.realpath(__file__))
        for name in _BESIDE:
            path = os.path.join(here, name)
            if os.path.exists(path):
                library = _try_load(path, tried)
                if library is not None:
                    candidates = [path]
                    break
            else:
                tried.append(f"{path} (no such file)")
        if library is None:
            import ctypes.util  # here only: it costs the interpreter about 2 MiB

            found = ctypes.util.find_library("norvane40")
            for name in ([found] if found else []) + _SYSTEM:
                library = _try_load(name, tried)
                if library is not None:
                    candidates = [name]
                    break
    if library is None:
        raise LibraryNotFoundError(
            "the norvane library (norvane40) was not found. Set "
            f"{ENVIRONMENT_VARIABLE} to the library file, put a copy beside the package, or "
            "install it where the system's loader looks. Tried: " + "; ".join(tried))
    for name, (restype, argtypes) in _PROTOTYPES.items():
        try:
            function = getattr(library, name)
        except AttributeError:
            raise LibraryNotFoundError(
                f"{candidates[0]} is not a norvane library of C interface version "
                f"{API_VERSION} or later: it has no symbol {name}") from None
        function.restype = restype
        function.argtypes = argtypes
    if library.nv_api_version() < API_VERSION:
        raise LibraryNotFoundError(
            f"{candidates[0]} has C interface version {library.nv_api_version()}; this package "
            f"needs {API_VERSION} or later")
    _library_path = candidates[0]
    _library = library
    return library


#: Calls on up to this many bytes keep the interpreter's lock: releasing and taking it again
#: would cost more than the work (a few microseconds at most).
QUICK_LIMIT = 4096

# The functions that take the quick path, declared a second time on a loader that keeps the
# interpreter's lock during the call (ctypes.PyDLL). On 32-bit Windows there is no such
# loader for __stdcall functions: the quick path is then the ordinary one.
_QUICK = ["nv_sha1_digest", "nv_blowfish_encrypt_cbc", "nv_blowfish_decrypt_cbc",
          "nv_blowfish_encrypt_cfb8", "nv_blowfish_decrypt_cfb8",
          "nv_blowfish_encrypt_ecb_blocks", "nv_blowfish_decrypt_ecb_blocks"]
_quick: Optional[Any] = None


def _load_quick(library: Any) -> Any:
    if _STDCALL:
        return library
    quick = ctypes.PyDLL(library._name)
    for name in _QUICK:
        restype, argtypes = _PROTOTYPES[name]
        function = getattr(quick, name)
        function.restype = restype
        function.argtypes = argtypes
    return quick


def for_size(size: int) -> Any:
    """The library for a call on size bytes: the one that keeps the interpreter's lock for
    small sizes (only the functions of _QUICK), the ordinary one otherwise."""
    if size > QUICK_LIMIT:
        return lib()
    quick = _quick
    if quick is None:
        library = lib()
        with _lock:
            quick = _quick if _quick is not None else _set_quick(_load_quick(library))
    return quick


def _set_quick(quick: Any) -> Any:
    global _quick
    _quick = quick
    return quick


def lib() -> Any:
    """The loaded library (loaded on first use)."""
    library = _library
    if library is None:
        with _lock:
            library = _library if _library is not None else _load()
    return library


def library_path() -> str:
    """The file or name that the library was loaded from."""
    lib()
    assert _library_path is not None
    return _library_path


def raise_for(status: int, filename: Optional[str] = None) -> NoReturn:
    """Raises the exception of a failed call's kind with this thread's last message (for a
    file operation, with the file's name)."""
    message = lib().nv_last_error_message()
    raise error_for(status, message.decode("utf-8", "replace") if message else "", filename)


def check(status: int) -> None:
    """Raises the exception of status unless it is NV_OK."""
    if status != 0:
        raise_for(status)
