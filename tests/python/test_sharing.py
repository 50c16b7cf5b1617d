"""The package's objects under copying, pickling, closing and threads: none of these may crash
the interpreter or give wrong results."""

import copy
import hashlib
import pickle
import textwrap
import threading

import pytest

import norvane
from conftest import run_python

KEY = "secret-key"
IV = bytes(range(1, 9))


def _objects():
    return [norvane.sha1(b"abc"), norvane.Blowfish(bytes(16), IV),
            norvane.Cipher(norvane.Mode.CBC, iv=IV)]


@pytest.mark.parametrize("copier", [copy.copy, copy.deepcopy])
def test_a_copied_hash_has_its_own_state(copier):
    for start in [b"abc", bytearray(b"abc")]:  # kept whole, and in a handle after update
        original = norvane.sha1(start)
        original.update(b"def")
        twin = copier(original)
        original.close()
        twin.update(b"ghi")
        assert twin.hexdigest() == hashlib.sha1(b"abcdefghi").hexdigest()
    twin = copier(norvane.sha1(b"abc"))
    assert twin.digest() == hashlib.sha1(b"abc").digest()


def test_ciphers_refuse_copies_and_no_object_pickles():
    for obj in _objects():
        if not isinstance(obj, norvane.Sha1):
            for copier in (copy.copy, copy.deepcopy):
                with pytest.raises(TypeError, match="cannot be copied"):
                    copier(obj)
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            with pytest.raises(TypeError, match="cannot pickle"):
                pickle.dumps(obj, protocol)
    # The objects still work after the refusals.
    bf = norvane.Blowfish(bytes(16), IV)
    assert bf.encrypt_ecb(bytes(8)) == norvane.Blowfish(bytes(16)).encrypt_ecb(bytes(8))


def test_every_class_says_the_same_when_closed():
    messages = set()
    calls = [lambda o: o.update(b"x"), lambda o: o.encrypt_cbc(bytes(8)),
             lambda o: o.encrypt(bytes(16), KEY)]
    for obj, call in zip(_objects(), calls):
        obj.close()
        obj.close()  # a second close does nothing
        assert obj.closed
        with pytest.raises(norvane.InvalidArgumentError) as raised:
            call(obj)
        messages.add(str(raised.value))
    assert messages == {"operation on a closed norvane object"}
    hashed = norvane.sha1(b"kept whole")
    hashed.close()
    for call in (hashed.digest, hashed.copy):
        with pytest.raises(norvane.InvalidArgumentError, match="closed"):
            call()


def test_a_closed_cipher_refuses_every_call():
    cipher = norvane.Cipher()
    cipher.close()
    calls = [lambda: cipher.decrypt_text("", KEY), lambda: cipher.decrypt_string("", KEY),
             lambda: cipher.encrypt_string("", KEY), lambda: cipher.mode,
             lambda: cipher.iv, lambda: cipher.decrypt(bytes(16), KEY)]
    for call in calls:
        with pytest.raises(norvane.InvalidArgumentError, match="closed"):
            call()


def _on_threads(count, work):
    errors = []
    start = threading.Barrier(count)

    def run(index):
        try:
            start.wait()
            work(index)
        except BaseException as error:  # noqa: B902 - reported below
            errors.append(error)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors, errors


def test_one_hash_shared_by_eight_threads():
    # Every thread appends the same pieces, so the message does not depend on the order.
    piece = bytes(range(256)) * 4 + b"odd"
    rounds = 300
    shared = norvane.sha1()
    _on_threads(8, lambda _: [shared.update(piece) for _ in range(rounds)])
    assert shared.digest() == hashlib.sha1(piece * (8 * rounds)).digest()


def test_one_cipher_and_one_blowfish_shared_by_threads():
    cipher = norvane.Cipher(norvane.Mode.CBC, iv=IV)
    bf = norvane.Blowfish(bytes(16), IV)
    line = cipher.encrypt_string("shared text", KEY)
    block = bf.encrypt_ecb(bytes(range(64)))

    def work(index):
        for _ in range(100):
            assert cipher.encrypt_string("shared text", KEY) == line
            assert cipher.decrypt_text(line, KEY) == b"shared text"
            assert bf.encrypt_ecb(bytes(range(64))) == block

    _on_threads(8, work)


def test_a_stream_callback_may_not_use_its_own_cipher():
    import io

    cipher = norvane.Cipher()

    class Meddling(io.BytesIO):
        def readinto(self, view):
            cipher.mode = norvane.Mode.CBC
            return super().readinto(view)

    with pytest.raises(norvane.Error, match="in a stream call"):
        cipher.encrypt_stream(Meddling(bytes(16)), KEY)
    assert cipher.mode is norvane.Mode.ECB  # usable again afterwards


def test_a_daemon_thread_inside_a_stream_call_at_exit():
    # The interpreter ends such a thread inside the read callback when it exits; the library
    # must let that unwinding through instead of aborting the process.
    code = textwrap.dedent("""
        import io, threading, time
        import norvane
        class Slow(io.BytesIO):
            def readinto(self, view):
                time.sleep(0.02)
                return super().readinto(view)
        started = threading.Event()
        def run():
            cipher = norvane.Cipher()
            started.set()
            while True:
                cipher.encrypt_stream(Slow(bytes(1 << 20)), "secret-key")
        threading.Thread(target=run, daemon=True).start()
        started.wait()
        time.sleep(0.1)
        print("exiting")
    """)
    for _ in range(2):
        result = run_python(code)
        assert (result.returncode, result.stdout.strip()) == (0, "exiting"), result.stderr
