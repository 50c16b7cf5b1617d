"""Blowfish.new, the shape of pycryptodome's Blowfish: against the component class, against
pycryptodome where it is installed, and its refusals."""

import copy
import importlib
import os

import pytest

import norvane
from norvane import Blowfish

KEY = bytes(range(16))
IV = bytes(range(8, 16))


def _pycryptodome():
    for name in ("Cryptodome.Cipher.Blowfish", "Crypto.Cipher.Blowfish"):
        try:
            return importlib.import_module(name)
        except ImportError:
            pass
    return None


@pytest.mark.parametrize("size", [0, 8, 64, 4096 + 8, 1 << 20])
def test_the_modes_agree_with_the_component_class_and_pycryptodome(size):
    data = os.urandom(size)
    component = norvane.Blowfish(KEY, IV)
    expected = {Blowfish.MODE_ECB: component.encrypt_ecb(data),
                Blowfish.MODE_CBC: component.encrypt_cbc(data)}
    component.reset()
    expected[Blowfish.MODE_CFB] = component.encrypt_cfb8(data)
    peer = _pycryptodome()
    for mode, sealed in expected.items():
        extra = {} if mode == Blowfish.MODE_ECB else {"iv": IV}
        assert Blowfish.new(KEY, mode, **extra).encrypt(data) == sealed
        assert Blowfish.new(KEY, mode, **extra).decrypt(sealed) == data
        if peer is not None:
            args = {"segment_size": 8} if mode == Blowfish.MODE_CFB else {}
            theirs = peer.new(KEY, {1: peer.MODE_ECB, 2: peer.MODE_CBC, 3: peer.MODE_CFB}[mode],
                              **extra, **args)
            assert theirs.encrypt(data) == sealed


def test_the_chain_goes_on_across_calls_and_into_output():
    data = os.urandom(64)
    whole = Blowfish.new(KEY, Blowfish.MODE_CBC, iv=IV).encrypt(data)
    cipher = Blowfish.new(KEY, Blowfish.MODE_CBC, IV=IV)
    out = bytearray(24)
    assert cipher.encrypt(data[:40]) + (cipher.encrypt(data[40:], output=out) or bytes(out)) \
        == whole
    assert (cipher.iv, cipher.IV, cipher.block_size, cipher.mode) == (IV, IV, 8, 2)
    assert (Blowfish.block_size, Blowfish.key_size) == (8, range(1, 57))


def test_a_random_iv_when_none_is_given():
    first, second = Blowfish.new(KEY, Blowfish.MODE_CBC), Blowfish.new(KEY, Blowfish.MODE_CFB)
    assert len(first.iv) == 8 and first.iv != second.iv
    sealed = first.encrypt(bytes(16))
    assert Blowfish.new(KEY, Blowfish.MODE_CBC, iv=first.iv).decrypt(sealed) == bytes(16)
    with pytest.raises(AttributeError):
        Blowfish.new(KEY, Blowfish.MODE_ECB).iv


@pytest.mark.parametrize("make, error", [
    (lambda: Blowfish.new(KEY, Blowfish.MODE_CBC, iv=IV).encrypt(bytes(9)), ValueError),
    (lambda: Blowfish.new(KEY, Blowfish.MODE_ECB).decrypt(bytes(7)), ValueError),
    (lambda: Blowfish.new(bytes(57), Blowfish.MODE_ECB), ValueError),
    (lambda: Blowfish.new(b"", Blowfish.MODE_ECB), ValueError),
    (lambda: Blowfish.new(KEY, 5), ValueError),
    (lambda: Blowfish.new(KEY, Blowfish.MODE_CBC, iv=bytes(7)), ValueError),
    (lambda: Blowfish.new(KEY, Blowfish.MODE_CFB, iv=IV, segment_size=64), ValueError),
    (lambda: Blowfish.new(KEY, Blowfish.MODE_ECB, iv=IV), TypeError),
    (lambda: Blowfish.new("a str key", Blowfish.MODE_ECB), TypeError),
    (lambda: Blowfish.new(KEY, Blowfish.MODE_ECB).encrypt("eight ch"), TypeError),
])
def test_refusals(make, error):
    with pytest.raises(error):
        make()


def test_one_direction_per_chained_object_and_no_copies():
    cipher = Blowfish.new(KEY, Blowfish.MODE_CFB, iv=IV)
    cipher.encrypt(b"abc")
    with pytest.raises(TypeError, match="decrypt\\(\\) cannot be called after encrypt\\(\\)"):
        cipher.decrypt(b"abc")
    ecb = Blowfish.new(KEY, Blowfish.MODE_ECB)
    assert ecb.decrypt(ecb.encrypt(bytes(8))) == bytes(8)
    with pytest.raises(TypeError):
        copy.copy(cipher)
    cipher.close()
    with pytest.raises(norvane.InvalidArgumentError, match="closed"):
        cipher.encrypt(b"abc")


def test_the_component_class_keeps_its_own_behaviour():
    # The IV derived from the key, and a partial last block in CBC.
    component = norvane.Blowfish(KEY)
    assert len(component.encrypt_cbc(bytes(13))) == 13
