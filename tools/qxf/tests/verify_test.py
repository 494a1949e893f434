"""qxf verify prints one line for each problem of a broken archive and exits
with 1, and a note for each entry of a name taken before, which is no
problem; list and extract refuse what the archive code refuses and take
entries of one name."""
import os
import shutil
import struct

from qxf_case import *

d = scratch()
sound = archive([(b"a.txt", b"alpha"), (b"b.txt", b"bravo!"), (b"c.txt", b"")])
# headerSize 24 + 48 + 18 = 90; data: a at 90, b at 95, c at 101; length 101


def broken(name, change):
    data = bytearray(sound)
    change(data)
    write(os.path.join(d, name), bytes(data))
    return name


def put(offset, value):
    return lambda data: struct.pack_into("<I", data, offset, value)


def both(*changes):
    def apply(data):
        for change in changes:
            change(data)
    return apply


CASES = [
    ("sound.qxf", lambda data: None, 0, ["sound.qxf: ok, 3 entries, 101 bytes"]),
    ("magic.qxf", lambda data: data.__setitem__(slice(0, 4), b"QXF\0"), 1,
     ['magic.qxf: BadMagic: magic is 51 58 46 00, not "QXFs"']),
    ("version.qxf", put(4, 0x10002), 1, ["version.qxf: BadVersion: version is 65538, not 65537"]),
    ("short.qxf", lambda data: data.__delitem__(slice(10, None)), 1,
     ["short.qxf: FileTooShort: the file holds 10 bytes, fewer than the 24 of the fixed header"]),
    ("table.qxf", put(12, 5), 1,
     ["table.qxf: TableOutsideBlock: the table of 5 entries at 24 ends at 104, beyond the header "
      "block's 90 bytes"]),
    ("several.qxf",
     both(put(24, 90), lambda data: data.__setitem__(89, ord("x")), put(24 + 16 + 12, 92),
          put(24 + 32 + 12, 102), put(8, 100)), 1,
     ["several.qxf: entry 0: NameOutsideBlock: name at 90 lies outside the header block of 90 bytes",
      "several.qxf: entry 2: NameUnterminated: name at 84 has no NUL before the end of the header "
      "block at 90",
      "several.qxf: entry 2: DataOutsideFile: data at 102 of 0 bytes end at 102, beyond the file's "
      "101 bytes",
      "several.qxf: TotalSizeMismatch: totalSize 100 differs from the file's 101 bytes",
      "several.qxf: entry 1: DataOverlap: data at 92 of 6 bytes overlap those of entry 0"]),
    ("order.qxf", both(put(24, 78), put(24 + 16, 72)), 1,
     ['order.qxf: entry 1: NamesOutOfOrder: name "a.txt" sorts before "b.txt", the name ahead of it']),
    ("inside.qxf", put(24 + 12, 89), 1,
     ["inside.qxf: entry 0: DataOverlapsHeader: data at 89 start inside the header block of 90 bytes"]),
]

for name, change, status, lines in CASES:
    broken(name, change)
    code, out, err = run("verify", name, cwd=d)
    equal((code, out.splitlines()), (status, lines), "verify " + name)
    if status:
        count = len(lines)
        equal(err, "qxf: %s: %d problem%s found\n" % (name, count, "" if count == 1 else "s"),
              "verify %s: summary" % name)

# Every cut of a sound archive is a problem.
for length in range(len(sound)):
    write(os.path.join(d, "cut.qxf"), sound[:length])
    code, out, _ = run("verify", "cut.qxf", cwd=d)
    check(code == 1 and out.startswith("cut.qxf: "), "verify of a cut at %d" % length)

# list and extract refuse what the archive code refuses: its code and its
# text, then what is wrong.
for args, expected in [
        (("list", "magic.qxf"), (16, 'magic.qxf is not a valid QXF file!: not a .qxf archive: '
                                     'magic is 51 58 46 00, not "QXFs"')),
        (("list", "version.qxf"), (16, "version.qxf is not a valid QXF file!: version is 65538, not 65537")),
        (("list", "table.qxf"), (16, "table.qxf is not a valid QXF file!: the table of 5 entries at 24 "
                                     "ends at 104, beyond the header block's 90 bytes")),
        (("extract", "several.qxf"), (16, "several.qxf is not a valid QXF file!: entry 0: name at 90 lies "
                                          "outside the header block of 90 bytes")),
        (("list", "short.qxf"), (15, "Read Error with short.qxf!: the file holds 10 bytes, fewer than the "
                                     "24 of the fixed header")),
        (("extract", "missing.qxf"), (14, "Can't open missing.qxf!: No such file or directory")),
        (("verify", "missing.qxf"), (14, "Can't open missing.qxf!: No such file or directory"))]:
    code, line = expected
    equal(run(*args, cwd=d), (code, "", "qxf: %s\n" % line), " ".join(args))

# Entries of one name are allowed: verify names each one after the first in
# a note and exits with 0; list shows them all; extract writes them in table
# order, so that the last one's data stay under the name, or, with -k, keeps
# the file that the first one wrote and ends with 1.
write(os.path.join(d, "same.qxf"), archive([(b"a.f", b"one"), (b"A.F", b"two!"), (b"a.f", b"three"), (b"b.f", b"b")]))
equal(run("verify", "same.qxf", cwd=d),
      (0, 'same.qxf: entry 1: note: DuplicateName: name "A.F" is also the name of entry 0\n'
          'same.qxf: entry 2: note: DuplicateName: name "a.f" is also the name of entry 0\n'
          "same.qxf: ok, 4 entries, 117 bytes\n", ""), "verify: entries of one name")
equal(run("list", "--tsv", "same.qxf", cwd=d), (0, "a.f\t3\t104\nA.F\t4\t107\na.f\t5\t111\nb.f\t1\t116\n", ""),
      "list: entries of one name")
write(os.path.join(d, "both.qxf"), archive([(b"a.f", b"one"), (b"b.f", b"b"), (b"a.f", b"three")]))
for keep, status, err, data in [(False, 0, "", b"three"), (True, 1, "qxf: out/a.f: exists; kept\n", b"one")]:
    out = os.path.join(d, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    args = ("extract", "-k", "both.qxf", "-C", "out") if keep else ("extract", "both.qxf", "-C", "out")
    equal(run(*args, cwd=d), (status, "", err), " ".join(args))
    equal((read(os.path.join(out, "a.f")), read(os.path.join(out, "b.f"))), (data, b"b"), " ".join(args) + ": files")
# A name in a note prints as qxf prints every name: one line, read back unambiguously.
write(os.path.join(d, "odd.qxf"), archive([(b"x\nok", b"1"), (b"X\nOK", b"2")]))
equal(run("verify", "odd.qxf", cwd=d),
      (0, 'odd.qxf: entry 1: note: DuplicateName: name "X\\x0AOK" is also the name of entry 0\n'
          "odd.qxf: ok, 2 entries, 68 bytes\n", ""), "verify: a note's name with a control character")
# With a problem beside it, the note is still given and the status is 1.
write(os.path.join(d, "same_short.qxf"), read(os.path.join(d, "same.qxf"))[:-1])
code, out, err = run("verify", "same_short.qxf", cwd=d)
equal((code, out.splitlines()[-2:], err),
      (1, ['same_short.qxf: entry 1: note: DuplicateName: name "A.F" is also the name of entry 0',
           'same_short.qxf: entry 2: note: DuplicateName: name "a.f" is also the name of entry 0'],
       "qxf: same_short.qxf: 2 problems found\n"), "verify: a note beside problems")

# Usage errors: status 2 and a hint.
for args in [(), ("frobnicate",), ("verify",), ("verify", "a", "b"), ("list", "-x"),
             ("extract", "a.qxf", "-C"), ("rebuild", "a.qxf")]:
    code, out, err = run(*args, cwd=d)
    check(code == 2 and err.startswith("qxf: ") and err.endswith("Try 'qxf --help'.\n"),
          "usage error for %r" % (args,))
code, out, err = run("--help", cwd=d)
check(code == 0 and out.startswith("Usage: qxf list [-1 | --tsv] ARCHIVE\n") and err == "", "--help")

finish()
