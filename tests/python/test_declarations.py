"""The package's ctypes declarations, status codes and modes against norvane_c.h, so that a
change of the header cannot leave the package calling a function with the wrong types."""

import ctypes
import os
import re
from pathlib import Path

import norvane
from norvane import _errors, _lib

SOURCE = Path(os.environ.get("NORVANE_SOURCE_DIR", Path(__file__).parents[2]))
HEADER = (SOURCE / "norvane" / "capi" / "norvane_c.h").read_text()
CODE = re.sub(r"/\*.*?\*/", " ", HEADER, flags=re.S)

P = ctypes.POINTER
BYTES = {ctypes.c_void_p, ctypes.c_char_p}  # a pointer to bytes may be declared either way
SCALARS = {
    "int": ctypes.c_int, "int32_t": ctypes.c_int32, "int64_t": ctypes.c_int64,
    "uint32_t": ctypes.c_uint32, "uint64_t": ctypes.c_uint64, "size_t": ctypes.c_size_t,
}
HANDLES = {"nv_cipher", "nv_sha1", "nv_blowfish", "nv_writer", "nv_reader"}


def _allowed(c_type, named=True):
    """The ctypes types that may stand for one C type of the header (a parameter with its
    name, or a result without)."""
    text = re.sub(r"\bconst\b", "", c_type)
    array = re.search(r"\[\d*\]\s*$", text) is not None
    text = re.sub(r"\[\d*\]\s*$", "", text)
    if named:
        text = re.sub(r"\w+\s*$", "", text)
    text = text.replace(" ", "") + ("*" if array else "")
    base = text.rstrip("*")
    stars = len(text) - len(base)
    if stars == 0:
        return {SCALARS[base]}
    if base in HANDLES:
        return {ctypes.c_void_p} if stars == 1 else {P(ctypes.c_void_p)}
    if base in ("void", "char", "uint8_t"):
        return BYTES
    if base == "nv_stream_callbacks":
        return {P(_lib.StreamCallbacks)}
    if base in SCALARS or base == "uint16_t":
        return {P(SCALARS.get(base, ctypes.c_uint16))}
    raise AssertionError(f"no ctypes rule for the C type {c_type!r}")


def _functions():
    found = {}
    for match in re.finditer(r"^NV_API\s+([\w *]+?)\s*NV_CALL\s+(\w+)\s*\((.*?)\)\s*;", CODE,
                             re.S | re.M):
        result, name, params = match.groups()
        params = params.strip()
        args = [] if params == "void" else [p.strip() for p in params.split(",")]
        found[name] = (result.strip(), args)
    return found


def test_every_function_of_the_header_is_declared_with_its_types():
    functions = _functions()
    assert len(functions) > 40, "the header was not read"
    assert set(functions) == set(_lib._PROTOTYPES), "declared and header functions differ"
    for name, (result, args) in functions.items():
        restype, argtypes = _lib._PROTOTYPES[name]
        allowed = {ctypes.c_char_p} if result.replace(" ", "") == "constchar*" else \
            _allowed(result, named=False)
        assert restype in allowed, (name, "result", result, restype)
        assert len(argtypes) == len(args), (name, args, argtypes)
        for position, (c_type, declared) in enumerate(zip(args, argtypes)):
            assert declared in _allowed(c_type), (name, position, c_type, declared)


def test_the_stream_callbacks_match_the_header():
    block = re.search(r"typedef struct nv_stream_callbacks \{(.*?)\}", CODE, re.S).group(1)
    fields = re.findall(r"(\w+)\s*\(NV_CALL\s*\*\s*(\w+)\)\s*\((.*?)\)\s*;", block, re.S)
    declared = dict(_lib.StreamCallbacks._fields_)
    assert [name for _, name, _ in fields] == list(declared)[1:]
    for result, name, params in fields:
        prototype = declared[name]
        assert prototype._restype_ is SCALARS[result], name
        kinds = [_allowed(p.strip()) for p in params.split(",")]
        assert len(kinds) == len(prototype._argtypes_), name
        for allowed, declared_type in zip(kinds, prototype._argtypes_):
            assert declared_type in allowed, (name, declared_type)


def _defines(prefix):
    return {name: int(value) for name, value in
            re.findall(rf"#define ({prefix}\w*)\s+(?:\\\s*)?\(?(-?\d+)\)?", CODE)}


def test_one_error_class_per_status_code():
    codes = _defines("NV_E_")
    assert codes["NV_E_UNKNOWN"] == -15 and len(codes) >= 15
    assert set(_errors.BY_CODE) == set(codes.values())
    library = _lib.lib()
    for name, value in codes.items():
        cls = _errors.BY_CODE[value]
        assert (cls.status, cls.code) == (name, value)
        assert library.nv_status_name(value).decode() == name
        assert issubclass(cls, norvane.Error)
        assert getattr(norvane, cls.__name__) is cls, f"{cls.__name__} is not exported"
        if name.startswith("NV_E_FORMAT_"):  # named after the code: NV_E_FORMAT_TOO_LONG
            words = name[len("NV_E_FORMAT_"):].split("_")
            assert cls.__name__ == "Format" + "".join(w.title() for w in words) + "Error"
            assert issubclass(cls, norvane.FormatError)


def test_the_modes_and_sizes_are_the_header_s():
    modes = _defines("NV_MODE_")
    assert {f"NV_MODE_{mode.name}": int(mode) for mode in norvane.Mode} == modes
    assert norvane.Sha1.digest_size == _defines("NV_SHA1_DIGEST_SIZE")["NV_SHA1_DIGEST_SIZE"]
    assert norvane.Sha1.block_size == _defines("NV_SHA1_BLOCK_SIZE")["NV_SHA1_BLOCK_SIZE"]
    assert _lib.API_VERSION <= _defines("NV_API_VERSION")["NV_API_VERSION"]
    forms = _defines("NV_FORM_")
    assert (forms["NV_FORM_BYTES"], forms["NV_FORM_LINE"]) == (_lib.FORM_BYTES, _lib.FORM_LINE)
    calls = _defines("NV_CODEC_")
    assert (calls["NV_CODEC_WRITER_UPDATE"], calls["NV_CODEC_WRITER_FINISH"],
            calls["NV_CODEC_READER_UPDATE"]) == (_lib.CODEC_WRITER_UPDATE,
                                                 _lib.CODEC_WRITER_FINISH,
                                                 _lib.CODEC_READER_UPDATE)
