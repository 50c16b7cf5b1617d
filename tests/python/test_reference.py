"""Every operation of the package against the C++ library's results for the same inputs."""

import io

import pytest

import norvane
from conftest import reference


def _cipher(case):
    return norvane.Cipher(case.mode, iv=case.iv)


@pytest.mark.parametrize("op", ["cipher_buffer", "decipher_buffer"])
def test_buffers(op):
    for case in reference(op):
        with _cipher(case) as cipher:
            run = cipher.encrypt if op == "cipher_buffer" else cipher.decrypt
            assert run(case.data, case.key) == case.result
            # In place, inside a larger buffer through a memoryview slice.
            whole = bytearray(b"<" * 3 + case.data + b">" * 5)
            view = memoryview(whole)[3:3 + len(case.data)]
            (cipher.encrypt_buffer if op == "cipher_buffer" else cipher.decrypt_buffer)(
                view, case.key)
            assert bytes(whole) == b"<" * 3 + case.result + b">" * 5


def test_string_format():
    for case in reference("cipher_string"):
        with _cipher(case) as cipher:
            line = cipher.encrypt_string(case.data, case.key)
        assert line.encode("ascii") == case.result
    for op, filtered in [("decipher_string", False), ("decipher_text", False),
                         ("decipher_text_filtered", True)]:
        for case in reference(op):
            cipher = norvane.Cipher()
            run = cipher.decrypt_string if op == "decipher_string" else cipher.decrypt_text
            assert run(case.data, case.key, filter=filtered) == case.result
            assert cipher.mode == case.mode  # taken from the line
            # The line as str works the same.
            assert run(case.data.decode("ascii"), case.key, filter=filtered) == case.result


@pytest.mark.parametrize("op", ["cipher_stream_from_8", "decipher_stream_from_8"])
def test_streams_and_files(op, tmp_path):
    for case in reference(op):
        with _cipher(case) as cipher:
            stream = io.BytesIO(case.data)
            stream.seek(8)
            (cipher.encrypt_stream if op.startswith("cipher") else cipher.decrypt_stream)(
                stream, case.key)
            assert stream.getvalue() == case.result
            assert stream.tell() == len(case.result)
            path = tmp_path / "data.bin"
            path.write_bytes(case.data)
            (cipher.encrypt_file if op.startswith("cipher") else cipher.decrypt_file)(
                path, case.key, position=8)
            assert path.read_bytes() == case.result


def test_sha1():
    for case in reference("sha1"):
        assert norvane.sha1_digest(case.data) == case.result
        assert norvane.sha1(case.data).digest() == case.result


BLOWFISH = {
    "bf_ecb_enc": "encrypt_ecb", "bf_ecb_dec": "decrypt_ecb",
    "bf_cbc_enc": "encrypt_cbc", "bf_cbc_dec": "decrypt_cbc",
    "bf_cfb8_enc": "encrypt_cfb8", "bf_cfb8_dec": "decrypt_cfb8",
}


@pytest.mark.parametrize("op", sorted(BLOWFISH))
def test_blowfish(op):
    for case in reference(op):
        with norvane.Blowfish(case.key, iv=case.iv or None) as bf:
            method = getattr(bf, BLOWFISH[op])
            assert method(case.data) == case.result
            bf.reset()
            work = bytearray(case.data)
            assert method(work, out=work) is None
            assert bytes(work) == case.result


def test_blowfish_passphrase():
    for case in reference("bf_str_cbc_enc"):
        assert norvane.Blowfish.from_passphrase(case.key).encrypt_cbc(case.data) == case.result


def test_table_cells():
    for case in reference("table_cell"):
        assert norvane.table_cell(case.data[0], case.data[1]) == int.from_bytes(
            case.result, "little")


def test_errors_carry_the_library_messages():
    kinds = {1: norvane.LibraryException, 2: norvane.ConvertError}
    for case in reference("error_cipher_buffer"):
        with pytest.raises(norvane.Error) as raised:
            norvane.Cipher().encrypt(case.data, case.key)
        assert type(raised.value) is kinds[case.mode]
        assert raised.value.message == case.result.decode()
    # The C++ cases are DecipherText's, whose header checks decrypt_string (DecipherString)
    # shares; decrypt_text reads through the codec (test_policy.py).
    for case in reference("error_decipher_text"):
        with pytest.raises(norvane.Error) as raised:
            norvane.Cipher().decrypt_string(case.data, case.key)
        assert type(raised.value) is kinds[case.mode]
        assert str(raised.value) == case.result.decode()
    (case,) = reference("error_bf_init")
    assert case.result == b"Blowfish: Invalid key size - 7"
    for key, bits in [(b"", 0), (bytes(57), 456)]:
        with pytest.raises(norvane.Error) as raised:
            norvane.Blowfish(key)
        assert raised.value.message == f"Blowfish: Invalid key size - {bits}"
    (case,) = reference("error_bf_ecb")
    bf = norvane.Blowfish(b"key")
    bf.burn()
    with pytest.raises(norvane.Error) as raised:
        bf.encrypt_ecb(case.data)
    assert raised.value.message == case.result.decode()
    (case,) = reference("error_sha1_update")
    assert case.result == b"SHA1: Not initialized"
