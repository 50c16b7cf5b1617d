#!/usr/bin/env python3
"""An independent model of the own cipher, written from its description, used once to
produce the known answers frozen in vesk_cipher_test.cpp and key_schedule_test.cpp.

Run: python3 tests/core/vesk_model.py
"""
import hashlib
import struct

M = 65537


def table():
    s = bytearray()
    j = 0
    while len(s) < 131072:
        s += hashlib.sha1(b"Vesk static table" + struct.pack(">I", j)).digest()
        j += 1
    return [s[2 * i] + 256 * s[2 * i + 1] for i in range(65536)]


T = table()


def isbox(v, n):
    assert 0 <= n <= 51
    for _ in range(n + 1):
        v = T[v]
    return v


def xsbox(v, x):
    return T[(((v >> 8) + x) % 256) * 256 + (v & 255)]


def ysbox(v, y):
    return T[(v >> 8) * 256 + ((v & 255) + y) % 256]


def modsbox(v, f):
    return ((v + 1) * f % M - 1) % 65536


def inverse(i):
    return pow(i, -1, M)


class Side:
    def __init__(self, left):
        self.left = left
        self.words = []
        self.seeds = [0, 0, 0, 0]
        self.sel = [0, 0, 0]
        self.r = [0, 0, 0, 0, 0]
        self.other = None

    def set_seed(self, s):
        s1 = isbox(s, 4 if self.left else 0)
        s2 = isbox(s1, 0)
        s3 = isbox(s2, 0)
        self.seeds = [s, s1, s2, s3]

    def init(self, text):
        self.words = [text[2 * i] + 256 * text[2 * i + 1] for i in range(len(text) // 2)]
        self.set_seed(sum(self.words) % 65536)

    def ror(self):
        n = len(self.words)
        # one big number, first word most significant, rotated right by one bit
        big = 0
        for w in self.words:
            big = (big << 16) | w
        bits = 16 * n
        big = (big >> 1) | ((big & 1) << (bits - 1))
        self.words = [(big >> (16 * (n - 1 - i))) & 0xFFFF for i in range(n)]

    def round(self, seed):
        if seed:
            self.set_seed(seed)
        self.sel = self.other.seeds[1:4]
        r = self.r
        for c, w in enumerate(self.words):
            s = (self.sel[c // 8] >> (2 * (c % 8))) & 3
            if s == 0:
                v = isbox(w, 7); r[1] = v & 255; r[0] = v >> 8
            elif s == 1:
                v = isbox(w, 4); r[1] = v & 255; r[2] = v >> 8
            elif s == 2:
                v = isbox(w, 5); r[3] = v & 255; r[1] = v >> 8
            else:
                v = isbox(w, 0); u = isbox(v, 10); r[3] = v & 255; r[4] = u & 255; r[0] = u >> 8
        self.ror()
        for c, w in enumerate(self.words):
            s = (self.sel[c // 8] >> (2 * (c % 8))) & 3
            if s == 0:
                v = isbox(w, 7); r[3] = v & 255; r[4] = v >> 8
            elif s == 1:
                v = isbox(w, 5); r[3] = v & 255; r[4] = v >> 8
            elif s == 2:
                v = isbox(w, 4); r[3] = v & 255; r[0] = v >> 8
            else:
                v = isbox(w, 7); u = isbox(v, 1); r[0] = v >> 8; r[4] = u & 255; r[1] = u >> 8
        a = r[0] + 256 * r[1]
        b = r[2] + 256 * r[3]
        k = self.seeds[3] ^ self.seeds[2]
        for _ in range(3):
            self.ror()
        h = r[3] + 256 * r[4]
        nxt = ((a + b) % 65536) ^ k
        self.words = [w ^ nxt for w in self.words]
        return nxt, h


def subkeys(key):
    key = bytearray(key)
    assert 6 <= len(key) <= 48
    while len(key) % 4:
        key += b"R"
    half = len(key) // 2
    left, right = Side(True), Side(False)
    left.other, right.other = right, left
    left.init(key[:half])
    right.init(key[half:])
    pl = pr = 0
    out = []
    for rnd in range(17):
        pl, hl = left.round(pl)
        pr, hr = right.round(pr)
        if rnd >= 1:
            out.append((hl >> 8) * 65536 + ((hl & 255) ^ (hr >> 8)) * 256 + (hr & 255))
    return out


def fields(k):
    return k & 255, (k >> 8) & 255, (k >> 16) & 3, (k >> 18) & 63


def encipher(sk, block):
    a, b, c, d = block
    for k in sk:
        x, y, i, m = fields(k)
        a, b, c, d = xsbox(c, x) ^ d ^ ysbox(a, y), c, modsbox(isbox(a, i) ^ b, m + 1), a
    return [a, b, c, d]


def decipher(sk, block):
    A, B, C, D = block
    for k in reversed(sk):
        x, y, i, m = fields(k)
        A, B, C, D = D, modsbox(C, inverse(m + 1)) ^ isbox(D, i), B, ysbox(D, y) ^ A ^ xsbox(B, x)
    return [A, B, C, D]


def words(b):
    return [b[0] + 256 * b[1], b[2] + 256 * b[3], b[4] + 256 * b[5], b[6] + 256 * b[7]]


def hexbytes(w):
    return "".join("%02x%02x" % (x & 255, x >> 8) for x in w)


if __name__ == "__main__":
    keys = [b"secret", b"Zavidiz key 24 chars!!!!", b"A" * 48, b"0123456789abcdefghij",
            b"\xc3\xa9t\xc3\xa9 \xff\x80 cl\xe9"]
    for key in keys:
        sk = subkeys(key)
        print(key, " ".join("0x%06X" % k for k in sk))
        for plain in [bytes(8), bytes(range(1, 9)), b"norvane!"]:
            c = encipher(sk, words(plain))
            assert decipher(sk, c) == words(plain)
            print("  ", plain.hex(), "->", hexbytes(c))
    zero = [0] * 16
    c = encipher(zero, words(bytes(range(1, 9))))
    print("no key:", bytes(range(1, 9)).hex(), "->", hexbytes(c))
