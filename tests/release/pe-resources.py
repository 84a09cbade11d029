#!/usr/bin/env python3
"""Prints what Windows shows of a program from its resources: the file version (four fields)
and the sizes of its icon, read with icoutils' wrestool.

Usage: pe-resources.py PROGRAM.exe
Output:  version 3.2.312.0
         icon 16 20 24 32 40 48 64 128 256
"""
import struct
import subprocess
import sys

program = sys.argv[1]
raw = subprocess.run(["wrestool", "-x", "--raw", "--type=16", program], check=True,
                     capture_output=True).stdout
# VS_FIXEDFILEINFO starts with its signature; the file version follows the struct version.
at = raw.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit("no version resource")
ms, ls = struct.unpack_from("<II", raw, at + 8)
print(f"version {ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")

# The icon group: a header, then one 14-byte entry per image; a width of 0 means 256.
group = subprocess.run(["wrestool", "-x", "--raw", "--type=14", program], check=True,
                       capture_output=True).stdout
count = struct.unpack_from("<H", group, 4)[0]
sizes = sorted(group[6 + 14 * i] or 256 for i in range(count))
print("icon " + " ".join(str(s) for s in sizes))
