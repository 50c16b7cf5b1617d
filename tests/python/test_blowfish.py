"""Blowfish beyond the reference results: chaining across calls, in place, errors."""

import pytest

import norvane

KEY = bytes(range(16))
IV = bytes(range(8, 16))


def test_chain_continues_across_calls_and_reset():
    data = bytes(range(48))
    whole = norvane.Blowfish(KEY, IV).encrypt_cbc(data)
    bf = norvane.Blowfish(KEY, IV)
    assert bf.encrypt_cbc(data[:16]) + bf.encrypt_cbc(data[16:]) == whole
    bf.reset()
    assert bf.encrypt_cbc(data) == whole
    bf = norvane.Blowfish(KEY, IV)
    assert b"".join(bf.encrypt_cfb8(data[i:i + 5]) for i in range(0, 48, 5)) == \
        norvane.Blowfish(KEY, IV).encrypt_cfb8(data)


def test_out_buffers_and_errors():
    bf = norvane.Blowfish(KEY)
    block = bytes(8)
    out = bytearray(8)
    assert bf.encrypt_ecb(block, out=out) is None
    assert bytes(out) == bf.encrypt_ecb(block)
    with pytest.raises(norvane.InvalidArgumentError):
        bf.encrypt_ecb(bytes(12))
    with pytest.raises(norvane.InvalidArgumentError):
        bf.encrypt_cbc(bytes(16), out=bytearray(8))
    with pytest.raises(norvane.InvalidArgumentError):
        norvane.Blowfish(KEY, iv=b"1234")
    bf.burn()
    with pytest.raises(norvane.Error, match="^Blowfish: Not initialized$"):
        bf.decrypt_cbc(bytes(8))
