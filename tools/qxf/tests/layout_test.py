"""qxf create lays archives out as the format's worked examples show, list
and verify read them back, and create refuses what it must."""
import os

from qxf_case import *

FONT_TIME = 1700000000  # 2023-11-14T22:13:20Z


def fonts(directory):
    sizes = {"am10pt.f": 96139, "am12pt.f": 133369, "ben12PT.f": 104044}
    for index, (name, size) in enumerate(sizes.items()):
        write(os.path.join(directory, name), bytes((index * 7 + i) % 251 for i in range(size)))
        os.utime(os.path.join(directory, name), (FONT_TIME, FONT_TIME + index))
    return list(sizes)


# The three-font archive: names at 72, 81, 90, headerSize 100, data at 100,
# 96239 and 229608, totalSize 333652; files taken in command-line order.
d = scratch()
names = fonts(d)
equal(run("create", "fonts.qxf", *names, cwd=d), (0, "", ""), "create fonts.qxf")
built = read(os.path.join(d, "fonts.qxf"))
header, entries = fields(built)
equal(header, (333652, 3, 100, 24), "font header fields")
equal([(e[0], e[3], e[4]) for e in entries],
      [("am10pt.f", 100, 72), ("am12pt.f", 96239, 81), ("ben12PT.f", 229608, 90)],
      "font names and data offsets")
equal(len(built), 333652, "font archive length")
for name, size, time, data_at, _ in entries:
    equal(built[data_at:data_at + size], read(os.path.join(d, name)), "data of " + name)
equal(run("list", "fonts.qxf", cwd=d), (0,
      "Name         Size  Time                  Offset\n"
      "am10pt.f    96139  2023-11-14T22:13:20Z     100\n"
      "am12pt.f   133369  2023-11-14T22:13:21Z   96239\n"
      "ben12PT.f  104044  2023-11-14T22:13:22Z  229608\n", ""), "list fonts.qxf")
equal(run("verify", "fonts.qxf", cwd=d), (0, "fonts.qxf: ok, 3 entries, 333652 bytes\n", ""),
      "verify fonts.qxf")

# The order of the FILES is the order of the data, whatever the names' order.
equal(run("create", "reversed.qxf", "ben12PT.f", "am10pt.f", cwd=d)[0], 0, "create reversed")
_, entries = fields(read(os.path.join(d, "reversed.qxf")))
equal([(e[0], e[3]) for e in entries], [("am10pt.f", 75 + 104044), ("ben12PT.f", 75)],
      "table sorted, data in the FILES' order")

# The one-entry language archive: headerSize 61, totalSize 44438.
d = scratch()
write(os.path.join(d, "QuorvelleText.qxText"), os.urandom(44377))
equal(run("create", "English.qxf", "QuorvelleText.qxText", cwd=d)[0], 0, "create English.qxf")
header, entries = fields(read(os.path.join(d, "English.qxf")))
equal(header, (44438, 1, 61, 24), "one-entry header fields")
equal([(e[0], e[1], e[3], e[4]) for e in entries], [("QuorvelleText.qxText", 44377, 61, 40)],
      "one-entry slot")

# No FILES: an empty archive of 24 bytes.
equal(run("create", "empty.qxf", cwd=d)[0], 0, "create with no FILES")
equal(read(os.path.join(d, "empty.qxf")), archive([]), "empty archive bytes")
equal(run("list", "empty.qxf", cwd=d), (0, "Name  Size  Time                  Offset\n", ""), "list empty")

# create refuses an existing ARCHIVE and leaves it alone.
before = read(os.path.join(d, "English.qxf"))
equal(run("create", "English.qxf", "QuorvelleText.qxText", cwd=d),
      (1, "", "qxf: English.qxf: exists already; rebuild changes an archive\n"), "create over an archive")
equal(read(os.path.join(d, "English.qxf")), before, "refused archive unchanged")

# A FILE that is missing, a directory or unreadable is an error before anything
# is written; every bad FILE is named.
d = scratch()
write(os.path.join(d, "good.txt"), b"good")
os.mkdir(os.path.join(d, "adir"))
write(os.path.join(d, "locked.txt"), b"secret")
os.chmod(os.path.join(d, "locked.txt"), 0)
unreadable = os.geteuid() != 0  # root reads every file
status, out, err = run("create", "new.qxf", "good.txt", "missing.txt", "adir", "locked.txt", cwd=d)
equal(status, 1, "bad FILES: status")
expected = "qxf: missing.txt: No such file or directory\nqxf: adir: is a directory\n"
if unreadable:
    expected += "qxf: locked.txt: cannot be read: Permission denied\n"
equal(err, expected, "bad FILES: messages")
equal(sorted(os.listdir(d)), ["adir", "good.txt", "locked.txt"], "bad FILES: nothing written")
status, out, err = run("create", "new.qxf", "good.txt", "sub*.txt", cwd=d)
equal((status, err), (1, "qxf: sub*.txt: wildcards are not taken; name each file\n"), "wildcard FILE")

# Two FILES of one entry name (A-Z folded) are refused.
os.mkdir(os.path.join(d, "other"))
write(os.path.join(d, "other", "GOOD.txt"), b"other")
status, out, err = run("create", "new.qxf", "good.txt", "other/GOOD.txt", cwd=d)
equal((status, err), (1, "qxf: good.txt and other/GOOD.txt: both would be the entry good.txt\n"),
      "duplicate entry names")
check(not os.path.exists(os.path.join(d, "new.qxf")), "duplicate names: nothing written")

# SOURCE_DATE_EPOCH caps the times of new files, so two builds are identical.
d = scratch()
names = fonts(d)
os.utime(os.path.join(d, "am12pt.f"), (1500000000, 1500000000))  # older than the cap: kept
epoch = {"SOURCE_DATE_EPOCH": "1600000000"}
equal(run("create", "one.qxf", *names, cwd=d, env=epoch)[0], 0, "create with SOURCE_DATE_EPOCH")
for name in names:
    if name != "am12pt.f":
        os.utime(os.path.join(d, name), None)  # now
equal(run("create", "two.qxf", *names, cwd=d, env=epoch)[0], 0, "second create")
equal(read(os.path.join(d, "one.qxf")), read(os.path.join(d, "two.qxf")), "identical archives")
_, entries = fields(read(os.path.join(d, "one.qxf")))
equal([e[2] for e in entries], [1600000000, 1500000000, 1600000000], "capped times")
status, out, err = run("create", "three.qxf", *names, cwd=d, env={"SOURCE_DATE_EPOCH": "soon"})
equal((status, err), (1, "qxf: SOURCE_DATE_EPOCH is not a number of seconds: soon\n"), "bad epoch")

finish()
