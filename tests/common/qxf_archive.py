"""The .qxf archive for the Python tests: writes one byte by byte as the
writer lays it out, and reads back its header and table.

The fixed header is the magic, the version, totalSize, entryCount,
headerSize and tableOffset; each slot of the table is nameOffset, size, time
and dataOffset; the names follow the table, the data follows the names.
"""

import collections
import struct

MAGIC = b"QXFs"
VERSION = 0x10001
FIXED_SIZE = 24
SLOT_SIZE = 16

Header = collections.namedtuple("Header", "magic version total count header_size table")
Entry = collections.namedtuple("Entry", "name size time offset name_at")


def fold(name):
    """Entry names compare with A to Z folded, every other byte as it is."""
    if isinstance(name, str):
        name = name.encode("latin-1")
    return bytes(c + 32 if 65 <= c <= 90 else c for c in name)


def pack(entries, spare_slots=0, spare_pool=0):
    """An archive of `entries` [(name bytes, time, data)] in the order given:
    the table with `spare_slots` empty slots after it, the names with
    `spare_pool` zero bytes after them, then the data back to back."""
    slots = len(entries) + spare_slots
    header_size = FIXED_SIZE + SLOT_SIZE * slots + sum(len(name) + 1 for name, _, _ in entries) + spare_pool
    table, names, data = b"", b"", b""
    name_at, data_at = FIXED_SIZE + SLOT_SIZE * slots, header_size
    for name, when, contents in entries:
        table += struct.pack("<4I", name_at, len(contents), when, data_at)
        names += name + b"\0"
        name_at += len(name) + 1
        data_at += len(contents)
        data += contents
    table += b"\0" * SLOT_SIZE * spare_slots
    names += b"\0" * spare_pool
    fixed = struct.pack("<4s5I", MAGIC, VERSION, header_size + len(data), len(entries), header_size, FIXED_SIZE)
    return fixed + table + names + data


def unpack(data):
    """The header and the entries of an archive, names as text (Latin-1)."""
    header = Header(*struct.unpack_from("<4s5I", data, 0))
    entries = []
    for i in range(header.count):
        name_at, size, when, offset = struct.unpack_from("<4I", data, header.table + SLOT_SIZE * i)
        name = data[name_at:data.index(b"\0", name_at)].decode("latin-1")
        entries.append(Entry(name, size, when, offset, name_at))
    return header, entries
