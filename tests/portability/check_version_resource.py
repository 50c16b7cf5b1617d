#!/usr/bin/env python3
"""Reads the version resource back from a Windows PE file (DLL or program) and checks it.

Usage: check_version_resource.py FILE --type dll|app --version A.B.C.D [NAME=VALUE]...

It walks the PE headers to the .rsrc data, takes the RT_VERSION resource, parses its
VS_VERSIONINFO tree (VS_FIXEDFILEINFO and the StringFileInfo tables) and checks the fixed
file and product versions, the file type, and each NAME=VALUE against the strings. Prints
what it found; exits 1 on any difference or when the file has no version resource.
"""
import struct
import sys

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD
FILE_TYPES = {"app": 1, "dll": 2}


class Bad(Exception):
    pass


def u16(data, off):
    if off + 2 > len(data):
        raise Bad("truncated at offset %d" % off)
    return struct.unpack_from("<H", data, off)[0]


def u32(data, off):
    if off + 4 > len(data):
        raise Bad("truncated at offset %d" % off)
    return struct.unpack_from("<I", data, off)[0]


def sections(data):
    """The PE sections as (virtual address, virtual size, file offset, raw size), and the
    resource directory's RVA and size."""
    if data[:2] != b"MZ":
        raise Bad("not a PE file (no MZ header)")
    pe = u32(data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise Bad("not a PE file (no PE signature)")
    count = u16(data, pe + 6)
    optional_size = u16(data, pe + 20)
    optional = pe + 24
    magic = u16(data, optional)
    directories = {0x10B: optional + 96, 0x20B: optional + 112}.get(magic)
    if directories is None:
        raise Bad("unknown optional header magic 0x%x" % magic)
    if u32(data, directories - 4) <= 2:
        raise Bad("no resource data directory")
    rsrc_rva = u32(data, directories + 2 * 8)
    rsrc_size = u32(data, directories + 2 * 8 + 4)
    table = optional + optional_size
    result = []
    for i in range(count):
        s = table + 40 * i
        result.append((u32(data, s + 12), u32(data, s + 8), u32(data, s + 20), u32(data, s + 16)))
    return result, rsrc_rva, rsrc_size


def rva_to_offset(secs, rva):
    for va, vsize, raw, rawsize in secs:
        if va <= rva < va + max(vsize, rawsize):
            if rva - va >= rawsize:
                raise Bad("RVA 0x%x lies outside the file data of its section" % rva)
            return raw + rva - va
    raise Bad("RVA 0x%x is in no section" % rva)


def version_blocks(data):
    """The raw bytes of every RT_VERSION resource of the file."""
    secs, rsrc_rva, rsrc_size = sections(data)
    if rsrc_rva == 0 or rsrc_size == 0:
        raise Bad("no version resource (the file has no resources)")
    base = rva_to_offset(secs, rsrc_rva)

    def entries(directory):
        named = u16(data, base + directory + 12)
        ids = u16(data, base + directory + 14)
        for i in range(named + ids):
            e = base + directory + 16 + 8 * i
            yield u32(data, e), u32(data, e + 4)

    def leaves(target, depth):
        # The tree has three levels: type, name, language; a leaf is a data entry.
        is_dir = target & 0x80000000
        off = target & 0x7FFFFFFF
        if is_dir:
            if depth > 3:
                raise Bad("resource tree too deep")
            for _, child in entries(off):
                yield from leaves(child, depth + 1)
        else:
            rva = u32(data, base + off)
            size = u32(data, base + off + 4)
            start = rva_to_offset(secs, rva)
            if start + size > len(data):
                raise Bad("resource data runs past the end of the file")
            yield data[start:start + size]

    found = []
    for ident, target in entries(0):
        if not ident & 0x80000000 and ident == RT_VERSION:
            found.extend(leaves(target, 1))
    if not found:
        raise Bad("no version resource")
    return found


def align4(n):
    return (n + 3) & ~3


def parse_node(block, off):
    """One node of the VS_VERSIONINFO tree: (key, value bytes, is text, children, end)."""
    length = u16(block, off)
    value_length = u16(block, off + 2)
    is_text = u16(block, off + 4) == 1
    end = off + length
    if length < 6 or end > len(block):
        raise Bad("bad node length %d at %d" % (length, off))
    p = off + 6
    key_end = p
    while u16(block, key_end) != 0:
        key_end += 2
    key = block[p:key_end].decode("utf-16-le")
    p = align4(key_end + 2)
    # A text value's length counts UTF-16 units, a binary one's bytes.
    value_bytes = value_length * 2 if is_text else value_length
    value = block[p:min(p + value_bytes, end)]
    p = align4(p + value_bytes)
    children = []
    while p < end:
        child = parse_node(block, p)
        children.append(child)
        p = align4(child[4])
    return key, value, is_text, children, end


def read_version(block):
    key, fixed, _, children, _ = parse_node(block, 0)
    if key != "VS_VERSION_INFO":
        raise Bad("version resource root is %r" % key)
    if len(fixed) < 52 or u32(fixed, 0) != FIXED_SIGNATURE:
        raise Bad("no VS_FIXEDFILEINFO in the version resource")

    def dotted(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    info = {
        "fixed file version": dotted(u32(fixed, 8), u32(fixed, 12)),
        "fixed product version": dotted(u32(fixed, 16), u32(fixed, 20)),
        "file type": u32(fixed, 36),
    }
    strings = {}
    for child_key, _, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, _, entries, _ in tables:
            for name, value, is_text, _, _ in entries:
                text = value.decode("utf-16-le") if is_text else value.decode("latin-1")
                strings[name] = text.split("\0", 1)[0]
    return info, strings


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    path = argv[1]
    kind = None
    version = None
    wanted = {}
    rest = argv[2:]
    while rest:
        a = rest.pop(0)
        if a == "--type" and rest and rest[0] in FILE_TYPES:
            kind = rest.pop(0)
        elif a == "--version" and rest:
            version = rest.pop(0)
        elif "=" in a:
            name, value = a.split("=", 1)
            wanted[name] = value
        else:
            print("check_version_resource.py: unknown argument %r" % a, file=sys.stderr)
            return 2
    with open(path, "rb") as f:
        data = f.read()
    try:
        blocks = version_blocks(data)
        if len(blocks) != 1:
            raise Bad("%d version resources, expected one" % len(blocks))
        info, strings = read_version(blocks[0])
    except Bad as e:
        print("%s: %s" % (path, e))
        return 1

    for k, v in info.items():
        print("%s: %s" % (k, v))
    for k, v in sorted(strings.items()):
        print("string %s: %s" % (k, v))

    problems = []
    if kind is not None and info["file type"] != FILE_TYPES[kind]:
        problems.append("file type %d, expected %d (%s)" % (info["file type"], FILE_TYPES[kind], kind))
    if version is not None:
        for k in ("fixed file version", "fixed product version"):
            if info[k] != version:
                problems.append("%s %s, expected %s" % (k, info[k], version))
    for name, value in wanted.items():
        got = strings.get(name)
        if got != value:
            problems.append("string %s is %r, expected %r" % (name, got, value))
    for p in problems:
        print("%s: %s" % (path, p))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
