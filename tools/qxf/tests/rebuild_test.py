"""qxf rebuild replaces entries by name without regard to case, adds the
rest, and leaves the old archive whole when it fails."""
import os

from qxf_case import *

d = scratch()
for name, size in [("am10pt.f", 961), ("am12pt.f", 1333), ("ben12PT.f", 1040)]:
    write(os.path.join(d, name), bytes([len(name)]) * size)
equal(run("create", "fonts.qxf", "am10pt.f", "am12pt.f", "ben12PT.f", cwd=d)[0], 0, "create")
os.mkdir(os.path.join(d, "patch"))
write(os.path.join(d, "patch", "AM10PT.F"), b"replaced" * 10)
write(os.path.join(d, "patch", "new.f"), b"added")
equal(run("rebuild", "fonts.qxf", "patch/AM10PT.F", "patch/new.f", cwd=d), (0, "", ""), "rebuild")

# 3 old slots + 2 patch slots, one left spare by the replaced entry; the pool
# holds every old and patch name; patch data first in the order given, then
# the old entries that survive.
built = read(os.path.join(d, "fonts.qxf"))
header, entries = fields(built)
header_size = 24 + 5 * 16 + (9 + 9 + 10) + (9 + 6)
equal(header, (header_size + 80 + 5 + 1333 + 1040, 4, header_size, 24), "rebuilt header")
equal([(e[0], e[1], e[3]) for e in entries],
      [("AM10PT.F", 80, header_size), ("am12pt.f", 1333, header_size + 85),
       ("ben12PT.f", 1040, header_size + 85 + 1333), ("new.f", 5, header_size + 80)],
      "replaced in its new case, added, kept")
equal(built[24 + 4 * 16:24 + 5 * 16], b"\0" * 16, "spare slot is zero")
equal(run("verify", "fonts.qxf", cwd=d)[0], 0, "rebuilt archive verifies")
os.mkdir(os.path.join(d, "out"))
equal(run("extract", "fonts.qxf", "-C", "out", cwd=d), (0, "", ""), "extract rebuilt")
for name, data in [("AM10PT.F", b"replaced" * 10), ("new.f", b"added"), ("am12pt.f", b"\x08" * 1333),
                   ("ben12PT.f", b"\x09" * 1040)]:
    equal(read(os.path.join(d, "out", name)), data, "rebuilt data of " + name)
equal(sorted(os.listdir(d)), ["am10pt.f", "am12pt.f", "ben12PT.f", "fonts.qxf", "out", "patch"],
      "no temporary left beside the archive")

# A dangling link named like the rebuild's temporary is a taken name: the
# rebuild writes through the next one and leaves the link as it was. (Wine
# shows a host's dangling link to a Windows program as no file at all.)
if not WINDOWS:
    os.symlink("nowhere", os.path.join(d, "fonts.tmp"))
    write(os.path.join(d, "patch", "linked.f"), b"past the link")
    equal(run("rebuild", "fonts.qxf", "patch/linked.f", cwd=d), (0, "", ""), "rebuild beside a dangling fonts.tmp")
    equal(os.readlink(os.path.join(d, "fonts.tmp")), "nowhere", "the dangling link kept")
    check(not os.path.exists(os.path.join(d, "fonts.000")), "no temporary left")
    os.unlink(os.path.join(d, "fonts.tmp"))
    built = read(os.path.join(d, "fonts.qxf"))

# SOURCE_DATE_EPOCH caps the times of the FILES only; old entries keep theirs.
_, before = fields(built)
write(os.path.join(d, "patch", "late.f"), b"late")
equal(run("rebuild", "fonts.qxf", "patch/late.f", cwd=d, env={"SOURCE_DATE_EPOCH": "1000"})[0], 0,
      "rebuild with SOURCE_DATE_EPOCH")
_, after = fields(read(os.path.join(d, "fonts.qxf")))
equal({e[0]: e[2] for e in after}, dict({e[0]: e[2] for e in before}, **{"late.f": 1000}),
      "capped new time, old times kept")
built = read(os.path.join(d, "fonts.qxf"))

# Failures: the archive code's message and code, the old archive untouched,
# no temporary left.
# The archive itself is refused as a FILE under any path that names it: its
# identity counts, not the text of the path. A name that matches a file only
# when case is ignored names none where the file system tells case apart.
write(os.path.join(d, "bad.qxf"), b"QXFS" + built[4:])
os.link(os.path.join(d, "fonts.qxf"), os.path.join(d, "patch", "link.qxf"))
write(os.path.join(d, "patch", "TWO.DAT"), b"two")
failures = [
    (("rebuild", "gone.qxf", "patch/new.f"), (14, "", "qxf: Can't open gone.qxf!: No such file or directory\n")),
    (("rebuild", "bad.qxf", "patch/new.f"), (16, "", "qxf: bad.qxf is not a valid QXF file!: not a .qxf archive: magic is 51 58 46 53, not \"QXFs\"\n")),
    (("rebuild", "fonts.qxf", "patch/new.f", "patch/none.f"),
     (1, "", "qxf: patch/none.f: No such file or directory\n")),
    (("rebuild", "fonts.qxf", "./fonts.qxf"), (1, "", "qxf: ./fonts.qxf: is the archive itself\n")),
    (("rebuild", "fonts.qxf", "patch/../fonts.qxf", "patch/new.f"),
     (1, "", "qxf: patch/../fonts.qxf: is the archive itself\n")),
    (("rebuild", "fonts.qxf", "patch/link.qxf"), (1, "", "qxf: patch/link.qxf: is the archive itself\n"))]
if WINDOWS:
    failures.append((("rebuild", "fonts.qxf", "FONTS.qxf"), (1, "", "qxf: FONTS.qxf: is the archive itself\n")))
else:
    failures += [
        (("rebuild", "fonts.qxf", "FONTS.qxf"), (1, "", "qxf: FONTS.qxf: No such file or directory\n")),
        (("rebuild", "fonts.qxf", "patch/two.dat"), (1, "", "qxf: patch/two.dat: No such file or directory\n"))]
for args, expected in failures:
    equal(run(*args, cwd=d), expected, " ".join(args))
equal(read(os.path.join(d, "fonts.qxf")), built, "archive untouched by the failures")
equal(read(os.path.join(d, "bad.qxf")), b"QXFS" + built[4:], "bad archive untouched")
equal(sorted(os.listdir(d)), ["am10pt.f", "am12pt.f", "bad.qxf", "ben12PT.f", "fonts.qxf", "out", "patch"],
      "no temporary left after the failures")
if WINDOWS:  # the same file under either case
    equal(run("rebuild", "fonts.qxf", "patch/two.dat", cwd=d), (0, "", ""), "rebuild patch/two.dat")
    equal([e[0] for e in fields(read(os.path.join(d, "fonts.qxf")))[1]].count("TWO.DAT"), 1,
          "patch/two.dat taken as TWO.DAT")

finish()
