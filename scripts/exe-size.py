#!/usr/bin/env python3
"""Prints what a PE file is made of: the headers, each section's bytes in the
file and in memory, the symbol table, the signature (certificate table), the
payload (the data of its QXDATA resources) and the program part, which is the
file minus its payload: what a player downloads besides the payload.

  scripts/exe-size.py [EXE]   (default build/win32/src/QuorvelleUpdate.exe)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_image  # noqa: E402


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "build/win32/src/QuorvelleUpdate.exe"
    image = pe_image.read_image(open(path, "rb").read())
    headers = min((s.file_offset for s in image.sections if s.file_size), default=len(image.data))
    print("%-16s %9s %9s" % ("section", "file", "memory"))
    print("%-16s %9d" % ("(headers)", headers))
    for s in image.sections:
        print("%-16s %9d %9d" % (s.name, s.file_size, s.memory_size))
    symbols = pe_image.symbol_table_bytes(image)
    if symbols:
        print("%-16s %9d" % ("(symbols)", symbols))
    signature = pe_image.directory(image, pe_image.SECURITY)[1]
    if signature:
        print("%-16s %9d" % ("(signature)", signature))
    payload = sum(len(r[3]) for r in pe_image.resources(image) if r[0] == "QXDATA")
    print("%-16s %9d" % ("file", len(image.data)))
    print("%-16s %9d" % ("payload", payload))
    print("%-16s %9d  (the file minus its QXDATA resources)" % ("program part", len(image.data) - payload))


if __name__ == "__main__":
    main()
