#!/usr/bin/env python3
"""Reads, and for its time stamps writes, the headers of a Windows program or DLL (PE32+): what
Windows shows of it from its resources, the times it carries, and the flags its loader obeys.

Usage: pe_image.py show FILE          prints, one per line:
         version 3.2.312.0            the file version of the version resource, if any
         language 1036                the first language its version resource is translated to
         icon 16 20 24 32 40 48 64 128 256
         stamp header 1700000000      each time stamp the file carries (header, export
         stamp export 1700000000        directory, debug directories, resource directories)
         characteristics 0x8160       DllCharacteristics of the optional header
         relocations yes              a base relocation table, not stripped
         manifest 381                 the size of the application manifest (resource type 24)
       pe_image.py stamp EPOCH FILE…  sets every time stamp the files carry to EPOCH; a zero one
                                      stays zero. The linker writes the time it ran.
"""
import struct
import sys
from pathlib import Path

RT_ICON_GROUP = 14
RT_VERSION = 16
RT_MANIFEST = 24

# The optional header's DllCharacteristics and the file header's Characteristics.
HIGH_ENTROPY_VA = 0x0020
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
TERMINAL_SERVER_AWARE = 0x8000
RELOCS_STRIPPED = 0x0001

EXPORT, RESOURCE, BASE_RELOCATION, DEBUG = 0, 2, 5, 6


class PeImage:
    def __init__(self, data: bytes):
        self.data = bytearray(data)
        if self.data[:2] != b"MZ":
            raise ValueError("not a Windows program (no MZ header)")
        self.pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[self.pe:self.pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        header = self.pe + 4
        (_, self.section_count, _, _, _, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", self.data, header)
        self.optional = header + 20
        if struct.unpack_from("<H", self.data, self.optional)[0] != 0x20B:
            raise ValueError("not a 64-bit PE file")
        self.dll_characteristics = struct.unpack_from("<H", self.data, self.optional + 70)[0]
        directory_count = struct.unpack_from("<I", self.data, self.optional + 108)[0]
        self.directories = [struct.unpack_from("<II", self.data, self.optional + 112 + 8 * i)
                            for i in range(directory_count)]
        sections = self.optional + optional_size
        self.sections = []
        for i in range(self.section_count):
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
                "<IIII", self.data, sections + 40 * i + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset))

    @classmethod
    def read(cls, path) -> "PeImage":
        return cls(Path(path).read_bytes())

    def offset(self, rva: int) -> int:
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"address {rva:#x} is in no section")

    def directory(self, index: int):
        """(file offset, size) of a data directory, or None when the file has none."""
        if index >= len(self.directories) or self.directories[index][0] == 0:
            return None
        rva, size = self.directories[index]
        return self.offset(rva), size

    def stamp_offsets(self):
        """(what, file offset) of each time stamp the file carries."""
        yield "header", self.pe + 8
        export = self.directory(EXPORT)
        if export:
            yield "export", export[0] + 4
        debug = self.directory(DEBUG)
        if debug:
            for entry in range(debug[1] // 28):
                yield "debug", debug[0] + 28 * entry + 4
        if self.directory(RESOURCE):
            for table in self.resource_tables():
                yield "resource", table + 4

    def stamps(self):
        return [(what, struct.unpack_from("<I", self.data, at)[0])
                for what, at in self.stamp_offsets()]

    def set_stamps(self, epoch: int) -> None:
        for _, at in list(self.stamp_offsets()):
            if at == self.pe + 8 or struct.unpack_from("<I", self.data, at)[0] != 0:
                struct.pack_into("<I", self.data, at, epoch)
        # A check sum, where the linker wrote one, covers the stamps: Windows checks it for
        # drivers only, but a tool that checks it would find the file damaged.
        if struct.unpack_from("<I", self.data, self.optional + 64)[0] != 0:
            struct.pack_into("<I", self.data, self.optional + 64, self.check_sum())

    def check_sum(self) -> int:
        data = bytes(self.data) + b"\0" * (len(self.data) % 2)
        at = self.optional + 64
        data = data[:at] + b"\0\0\0\0" + data[at + 4:]
        total = 0
        for (word,) in struct.iter_unpack("<H", data):
            total += word
            total = (total & 0xFFFF) + (total >> 16)
        return (total & 0xFFFF) + len(self.data)

    def has_relocations(self) -> bool:
        table = self.directory(BASE_RELOCATION)
        return not self.characteristics & RELOCS_STRIPPED and table is not None and table[1] > 0

    # Resources: a tree of three levels (type, name, language) of directory tables.
    def resource_tables(self):
        root = self.directory(RESOURCE)[0]
        pending = [root]
        while pending:
            table = pending.pop()
            yield table
            for _, target in self.resource_entries(table):
                if target & 0x80000000:
                    pending.append(root + (target & 0x7FFFFFFF))

    def resource_entries(self, table: int):
        named, numbered = struct.unpack_from("<HH", self.data, table + 12)
        for i in range(named + numbered):
            yield struct.unpack_from("<II", self.data, table + 16 + 8 * i)

    def resources(self, kind: int):
        """The data of each resource of a type, whatever its name and language."""
        directory = self.directory(RESOURCE)
        if not directory:
            return
        root = directory[0]
        for name, target in self.resource_entries(root):
            if name != kind or not target & 0x80000000:
                continue
            names = root + (target & 0x7FFFFFFF)
            for _, by_name in self.resource_entries(names):
                for _, leaf in self.resource_entries(root + (by_name & 0x7FFFFFFF)):
                    rva, size = struct.unpack_from("<II", self.data, root + leaf)
                    at = self.offset(rva)
                    yield bytes(self.data[at:at + size])

    def version(self):
        """The file version as four numbers, and the first language of its translations."""
        for raw in self.resources(RT_VERSION):
            # VS_FIXEDFILEINFO starts with its signature; the file version follows the
            # struct's own version.
            at = raw.find(struct.pack("<I", 0xFEEF04BD))
            if at < 0:
                continue
            ms, ls = struct.unpack_from("<II", raw, at + 8)
            translation = raw.find("Translation".encode("utf-16-le"))
            language = None
            if translation >= 0:
                # The key's terminating zero, then padding to 32 bits, then LANGID, code page.
                value = (translation + len("Translation") * 2 + 2 + 3) & ~3
                language = struct.unpack_from("<H", raw, value)[0]
            return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), language
        return None, None

    def icon_sizes(self):
        for group in self.resources(RT_ICON_GROUP):
            # A header, then one 14-byte entry per image; a width of 0 means 256.
            count = struct.unpack_from("<H", group, 4)[0]
            return sorted(group[6 + 14 * i] or 256 for i in range(count))
        return []

    def manifest(self):
        return next(self.resources(RT_MANIFEST), None)


def show(path: str) -> None:
    image = PeImage.read(path)
    version, language = image.version()
    if version:
        print("version " + ".".join(str(field) for field in version))
    if language is not None:
        print(f"language {language}")
    sizes = image.icon_sizes()
    if sizes:
        print("icon " + " ".join(str(size) for size in sizes))
    for what, value in image.stamps():
        print(f"stamp {what} {value}")
    print(f"characteristics {image.dll_characteristics:#06x}")
    print(f"relocations {'yes' if image.has_relocations() else 'no'}")
    manifest = image.manifest()
    if manifest is not None:
        print(f"manifest {len(manifest)}")


def stamp(epoch: int, paths) -> None:
    for path in paths:
        image = PeImage.read(path)
        image.set_stamps(epoch)
        Path(path).write_bytes(image.data)


def main() -> None:
    if len(sys.argv) == 3 and sys.argv[1] == "show":
        show(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "stamp":
        stamp(int(sys.argv[2]), sys.argv[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
