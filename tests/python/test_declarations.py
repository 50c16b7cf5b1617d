"""The package's status codes, modes and sizes against norvane_c.h (the compiled module
itself is built on the header's own declarations, so the compiler checks its calls)."""

import os
import re
from pathlib import Path

import norvane
from norvane import _errors, _lib, _native

SOURCE = Path(os.environ.get("NORVANE_SOURCE_DIR", Path(__file__).parents[2]))
HEADER = (SOURCE / "norvane" / "capi" / "norvane_c.h").read_text()
CODE = re.sub(r"/\*.*?\*/", " ", HEADER, flags=re.S)

def _defines(prefix):
    return {name: int(value) for name, value in
            re.findall(rf"#define ({prefix}\w*)\s+(?:\\\s*)?\(?(-?\d+)\)?", CODE)}


def test_one_error_class_per_status_code():
    codes = _defines("NV_E_")
    assert codes["NV_E_UNKNOWN"] == -15 and len(codes) >= 15
    assert set(_errors.BY_CODE) == set(codes.values())
    for name, value in codes.items():
        cls = _errors.BY_CODE[value]
        assert (cls.status, cls.code) == (name, value)
        assert _native.status_name(value) == name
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
