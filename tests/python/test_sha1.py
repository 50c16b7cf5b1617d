"""The hashlib-style SHA-1 object against hashlib.sha1."""

import copy
import hashlib
import sys

import pytest

import norvane

SIZES = [0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 65536 + 7]


def test_attributes_match_hashlib():
    ours, theirs = norvane.sha1(), hashlib.sha1()
    assert (ours.name, ours.digest_size, ours.block_size) == (
        theirs.name, theirs.digest_size, theirs.block_size)


@pytest.mark.parametrize("size", SIZES)
def test_digest_in_pieces(size):
    data = bytes((i * 31 + 7) & 0xFF for i in range(size))
    assert norvane.sha1(data).hexdigest() == hashlib.sha1(data).hexdigest()
    assert norvane.sha1_digest(data) == hashlib.sha1(data).digest()
    ours, theirs = norvane.sha1(), hashlib.sha1()
    step = 1
    at = 0
    while at < size:
        piece = memoryview(data)[at:at + step]
        ours.update(piece)
        theirs.update(piece)
        at += step
        step = step * 3 + 1
    assert ours.digest() == theirs.digest()


def test_digest_does_not_end_the_message_and_copy_is_independent():
    ours = norvane.sha1(b"abc")
    first = ours.digest()
    assert ours.digest() == first  # digest() twice: same value
    twin = ours.copy()
    ours.update(b"def")
    twin.update(b"xyz")
    assert ours.hexdigest() == hashlib.sha1(b"abcdef").hexdigest()
    assert twin.hexdigest() == hashlib.sha1(b"abcxyz").hexdigest()
    assert first == hashlib.sha1(b"abc").digest()


def test_inputs_of_every_kind():
    expected = hashlib.sha1("grüße".encode("utf-8")).digest()
    assert norvane.sha1("grüße").digest() == expected  # str as UTF-8
    assert norvane.sha1(bytearray("grüße", "utf-8")).digest() == expected
    import array
    words = array.array("I", [1, 2, 3])
    assert norvane.sha1(words).digest() == hashlib.sha1(words.tobytes()).digest()
    with pytest.raises(TypeError):
        norvane.sha1(12345)


def test_the_shape_of_hashlib():
    import importlib.util

    for make in (lambda: norvane.new("sha1", data=b"abc"), lambda: norvane.new("SHA1", b"abc"),
                 lambda: norvane.sha1(string=b"abc"), lambda: norvane.Sha1(data=b"abc"),
                 lambda: norvane.sha1(b"abc", usedforsecurity=False)):
        assert make().hexdigest() == hashlib.sha1(b"abc").hexdigest()
    assert norvane.new("sha1").digest() == hashlib.sha1().digest()
    with pytest.raises(ValueError, match="unsupported hash type md5"):
        norvane.new("md5")
    with pytest.raises(TypeError):
        norvane.sha1(b"a", string=b"b")
    assert "sha1" in norvane.algorithms_available and "sha1" in norvane.algorithms_guaranteed
    # norvane.sha1 is the constructor, and no submodule of that name hides behind it.
    assert norvane.sha1 is norvane.Sha1
    assert importlib.util.find_spec("norvane.sha1") is None


def test_the_message_is_digested_at_construction():
    data = bytes(range(256)) * 4
    held = sys.getrefcount(data)
    hashed = norvane.sha1(data)
    assert sys.getrefcount(data) == held  # nothing of the message is kept
    assert hashed.hexdigest() == hashlib.sha1(data).hexdigest()
    buffer = bytearray(b"changes later")
    hashed = norvane.sha1(buffer)
    buffer[:] = bytes(len(buffer))
    assert hashed.digest() == hashlib.sha1(b"changes later").digest()


def test_copy_of_a_subclass_is_of_the_subclass():
    class Named(norvane.Sha1):
        pass

    original = Named(b"abc")
    for twin in (original.copy(), copy.copy(original), copy.deepcopy(original)):
        assert type(twin) is Named
        assert twin.digest() == hashlib.sha1(b"abc").digest()


def test_every_path_the_processor_runs_gives_the_same_digest():
    started = norvane.cpu_path("sha1")
    data = bytes(range(256)) * 1000
    try:
        for path in ("portable", started):
            norvane.set_cpu_path("sha1", path)
            assert norvane.cpu_path("sha1") == path
            assert norvane.sha1(data).digest() == hashlib.sha1(data).digest()
        for algorithm, path in (("sha1", "no-such-path"), ("no-such-algorithm", "portable")):
            with pytest.raises(norvane.InvalidArgumentError):
                norvane.set_cpu_path(algorithm, path)
        assert norvane.cpu_path("sha1") == started  # a refused name changes nothing
    finally:
        norvane.set_cpu_path("sha1", None)
    assert norvane.cpu_path("sha1") == started
