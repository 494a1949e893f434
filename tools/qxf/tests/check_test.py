"""qxf sums lists a game directory, each sound archive by its entries, and
qxf check compares a directory with such a list: nothing to say where they
agree; one line for each missing or differing file, missing or differing
entry and entry the list does not name, then exit 1. sha256sum -c reads
the same list and checks the plain files."""
import hashlib
import os
import shutil
import subprocess

from qxf_case import *

d = scratch()
game = os.path.join(d, "game")
os.makedirs(game)


def sha(data):
    return hashlib.sha256(data).hexdigest()


def fill(directory):
    write(os.path.join(directory, "Quorvelle.exe"), b"MZ the game")
    write(os.path.join(directory, "readme.txt"), b"read me\n")
    write(os.path.join(directory, "English.qxf"),
          archive([(b"am10pt.f", b"ten"), (b"am10pt.f", b"ten again"), (b"ben12PT.f", b"ben")]))
    write(os.path.join(directory, "Fonts.qxf"), archive([(b"a.f", b"alpha")]))
    write(os.path.join(directory, "German.qxf"), b"QXFs but not an archive")


fill(game)
os.makedirs(os.path.join(game, "saves"))  # a directory is never listed

# The list of a directory, read back as it is.
status, out, err = run("sums", "game", cwd=d, stdout=os.path.join(d, "sums.txt"))
listed = read(os.path.join(d, "sums.txt")).decode("latin-1").replace("\r\n", "\n")
equal((status, err), (0, ""), "sums of the game directory")
equal([line for line in listed.splitlines() if not line.startswith("# ")],
      ["%s  German.qxf" % sha(b"QXFs but not an archive"),
       "%s  Quorvelle.exe" % sha(b"MZ the game"),
       "%s  readme.txt" % sha(b"read me\n"),
       "#archive English.qxf",
       "#entry %s 3 English.qxf/am10pt.f" % sha(b"ten"),
       "#entry %s 9 English.qxf/am10pt.f" % sha(b"ten again"),
       "#entry %s 3 English.qxf/ben12PT.f" % sha(b"ben"),
       "#archive Fonts.qxf",
       "#entry %s 5 Fonts.qxf/a.f" % sha(b"alpha")],
      "the list: files whole, sound archives by entries in table order")

status, out, err = run("check", "--all-files", "sums.txt", "-C", "game", cwd=d)
equal((status, out, err),
      (0, "sums.txt: every file and entry matches (3 files, 4 entries in 2 archives)\n", ""),
      "the directory against its own list")
# sha256sum skips the "#" lines and checks the files.
done = subprocess.run(["sha256sum", "--strict", "-c", os.path.join(d, "sums.txt")], cwd=game,
                      capture_output=True, text=True)
equal((done.returncode, done.stdout, done.stderr),
      (0, "German.qxf: OK\nQuorvelle.exe: OK\nreadme.txt: OK\n", ""), "sha256sum -c of the list")

# Every kind of difference, one line each, in the list's order.
changed = os.path.join(d, "changed")
os.makedirs(changed)
fill(changed)
os.remove(os.path.join(changed, "Quorvelle.exe"))
write(os.path.join(changed, "readme.txt"), b"read me!\n")
os.rename(os.path.join(changed, "German.qxf"), os.path.join(changed, "GERMAN.QXF"))  # found all the same
write(os.path.join(changed, "English.qxf"),
      archive([(b"AM10PT.F", b"ten again"), (b"am10pt.f", b"TEN"), (b"extra.f", b"x")]))
write(os.path.join(changed, "Fonts.qxf"), b"not an archive at all")
write(os.path.join(changed, "left.f"), b"a patch file left behind")
status, out, err = run("check", "sums.txt", "-C", "changed", "--all-files", cwd=d)
equal((status, out.splitlines(), err),
      (1, ["Quorvelle.exe: missing",
           "readme.txt: differs",
           "English.qxf: entry am10pt.f: differs",
           "English.qxf: entry ben12PT.f: missing",
           "English.qxf: entry extra.f: not in the list",
           "Fonts.qxf: not a .qxf archive",
           "left.f: not in the list"], "qxf: sums.txt: 7 differences\n"),
      "each difference on a line of its own")
status, out, err = run("check", "sums.txt", "-C", "changed", cwd=d)
equal((status, "left.f: not in the list\n" in out, err), (1, False, "qxf: sums.txt: 6 differences\n"),
      "a file that the list does not name is no difference without --all-files")

# An archive listed in part keeps entries of its own; sizes are told apart.
write(os.path.join(d, "part.txt"),
      ("#archive-part English.qxf\n#entry %s 3 English.qxf/ben12PT.f\r\n" % sha(b"ben12")).encode())
status, out, err = run("check", "part.txt", "-C", "game", cwd=d)
equal((status, out, err), (1, "English.qxf: entry ben12PT.f: differs\n", "qxf: part.txt: 1 difference\n"),
      "an archive listed in part")
write(os.path.join(d, "size.txt"),
      ("#archive-part English.qxf\n#entry %s 4 English.qxf/BEN12pt.f\n" % sha(b"ben!")).encode())
status, out, err = run("check", "size.txt", "-C", "game", cwd=d)
equal((status, out), (1, "English.qxf: entry BEN12pt.f: differs: 3 bytes, listed 4\n"), "a size that differs")

# A list that is not one is refused, with the line.
for name, text, expected in [
    ("bad-hash.txt", "abc  readme.txt\n", "line 1: not a checksum line"),
    ("no-archive.txt", "# a comment\n#entry %s 3 English.qxf/a.f\n" % sha(b"a"), "line 2: an entry of an archive"),
    ("bad-entry.txt", "#archive A.qxf\n#entry %s x A.qxf/a.f\n" % sha(b"a"), "line 2: an entry line is"),
]:
    write(os.path.join(d, name), text.encode())
    status, out, err = run("check", name, "-C", "game", cwd=d)
    equal((status, out, err.startswith("qxf: %s: %s" % (name, expected))), (1, "", True), name + ": " + err)

for args, expected in [(["check"], "check takes exactly one SUMS"), (["check", "a", "b"], "check takes exactly one SUMS"),
                       (["check", "sums.txt", "-C"], "-C needs a directory"), (["sums"], "sums takes exactly one DIR")]:
    status, out, err = run(*args, cwd=d)
    equal((status, err.splitlines()[:1]), (2, ["qxf: " + expected]), " ".join(args))
status, out, err = run("check", "sums.txt", "-C", "missing", cwd=d)
equal((status, err), (1, "qxf: missing: is not a directory\n"), "a directory that is not there")

shutil.rmtree(d)
finish()
