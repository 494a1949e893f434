"""Reads the parts of a 32-bit PE file that the size report and the tests
look at: section table, data directories, COFF symbol table, resources.
"""

import collections
import struct

Section = collections.namedtuple("Section", "name memory_size address file_size file_offset")
Image = collections.namedtuple(
    "Image", "data sections time_stamp checksum_offset directory_offset symbol_table symbol_count")
# A resource: its type and name (numbers or strings), its language, its bytes,
# and the file offsets of its data entry (address, size) and of its bytes.
Resource = collections.namedtuple("Resource", "type name language data entry offset")

SECURITY = 4  # data directory of the certificate table: a file offset and a size
RESOURCE = 2
RT_MANIFEST = 24


def read_image(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count, time_stamp, symbols, symbol_count, optional_size = struct.unpack_from("<HIIIH", data, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x10B:
        raise ValueError("not a 32-bit PE file")
    strings = symbols + 18 * symbol_count
    sections = []
    for i in range(count):
        at = optional + optional_size + 40 * i
        name = data[at:at + 8].rstrip(b"\0").decode()
        if name.startswith("/") and symbols:  # a long name, kept in the symbol table's strings
            offset = strings + int(name[1:])
            name = data[offset:data.index(b"\0", offset)].decode()
        memory_size, address, file_size, file_offset = struct.unpack_from("<IIII", data, at + 8)
        sections.append(Section(name, memory_size, address, file_size, file_offset))
    return Image(data, sections, time_stamp, optional + 64, optional + 96, symbols, symbol_count)


def directory(image, index):
    """(address, size) of a data directory; the certificate table's address is a file offset."""
    return struct.unpack_from("<II", image.data, image.directory_offset + 8 * index)


def symbol_table_bytes(image):
    """Bytes of the COFF symbol table and its strings (long section names need the strings)."""
    if image.symbol_table == 0:
        return 0
    strings = image.symbol_table + 18 * image.symbol_count
    return 18 * image.symbol_count + struct.unpack_from("<I", image.data, strings)[0]


def section(image, name):
    return next((s for s in image.sections if s.name == name), None)


def resources(image):
    """Every resource, as a Resource."""
    address = directory(image, RESOURCE)[0]
    rsrc = next((s for s in image.sections if s.address == address), None)
    if rsrc is None:
        return []
    data, base = image.data, rsrc.file_offset

    def label(entry):
        if not entry & 0x80000000:
            return entry
        at = base + (entry & 0x7FFFFFFF)
        length = struct.unpack_from("<H", data, at)[0]
        return data[at + 2:at + 2 + 2 * length].decode("utf-16-le")

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + numbered):
            yield struct.unpack_from("<II", data, base + offset + 16 + 8 * i)

    found = []
    for kind, names in entries(0):
        for name, languages in entries(names & 0x7FFFFFFF):
            for language, leaf in entries(languages & 0x7FFFFFFF):
                data_address, size = struct.unpack_from("<II", data, base + leaf)
                start = base + data_address - rsrc.address
                found.append(Resource(label(kind), label(name), language, data[start:start + size],
                                      base + leaf, start))
    return found


def resource(image, kind, name):
    """The first resource of type `kind` and name `name`."""
    found = next((r for r in resources(image) if (r.type, r.name) == (kind, name)), None)
    if found is None:
        raise ValueError("no resource %s %s" % (kind, name))
    return found
