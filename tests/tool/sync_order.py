#!/usr/bin/env python3
"""Reads an strace log of one tool run (-e trace=open,openat,fsync,fdatasync,linkat,rename,
renameat,renameat2) and checks that the new file was synced before it took the target's
name, and that the folder was synced after that. Usage: sync_order.py LOG TARGET
Exits 1 with the reason when the order is not that."""
import os
import re
import sys

log, target = sys.argv[1], sys.argv[2]
folder = os.path.dirname(target) or "."
base = os.path.basename(target)
call = re.compile(r'^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+)')
new_fds = set()  # descriptors of the new file (unnamed in the folder, or a temporary name)
synced_new = False
renamed = False
folder_fds = set()
folder_synced = False
for line in open(log, encoding="utf-8", errors="replace"):
    m = call.match(line.strip())
    if not m or int(m.group(3)) < 0:
        continue
    name, args, result = m.group(1), m.group(2), int(m.group(3))
    paths = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
    if name in ("open", "openat") and paths:
        path = paths[0]
        if not renamed and (("O_TMPFILE" in args and path == folder) or
                            (os.path.basename(path).startswith("." + base + ".norvane-"))):
            new_fds.add(result)
        elif renamed and path == folder and "O_DIRECTORY" in args:
            folder_fds.add(result)
    elif name in ("fsync", "fdatasync"):
        fd = int(args.split(",")[0])
        if not renamed and fd in new_fds:
            synced_new = True
        elif renamed and fd in folder_fds:
            folder_synced = True
    elif name in ("rename", "renameat", "renameat2", "linkat") and paths and paths[-1] == target:
        if not synced_new:
            sys.exit("the new file took the name %s before it was synced" % target)
        renamed = True
if not new_fds:
    sys.exit("no new file for %s was seen" % target)
if not renamed:
    sys.exit("the new file never took the name %s" % target)
if not folder_synced:
    sys.exit("the folder %s was not synced after the new file took its name" % folder)
