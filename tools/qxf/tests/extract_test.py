"""qxf extract writes only bare names inside its directory, never follows a
link, and never leaves a cut-short file under an entry's name."""
import os
import subprocess

from qxf_case import *

# Names refused everywhere, and those refused under the Windows rules. On
# Linux "C:x" and "a\\b" are file names as any other, yet an entry of such a
# name stays refused there too: the game reads a drive or a directory in it.
EVERYWHERE = [b"", b".", b"..", b"../up.txt", b"..\\up.txt", b"/etc/x", b"sub/x", b"sub\\x",
              b"C:x", b"C:\\x", b"\\\\host\\share\\x", b"x:stream", b"tab\tname", b"new\nline"]
WINDOWS_ONLY = [b"CON", b"nul.txt", b"Com1", b"LPT9.log", b"name.", b"name ", b"a<b", b"a>b", b'a"b',
           b"a|b", b"a?b", b"a*b"]
SAFE = [b"ok.txt", b"noext", b".hidden"]


def escaped(name):
    return "".join("\\x%02X" % c if c < 0x20 or c in (0x5C, 0x7F) else chr(c) for c in name)


entries = [(name, b"data of " + name) for name in sorted(EVERYWHERE + WINDOWS_ONLY + SAFE,
                                                         key=lambda n: n.lower())]
d = scratch()
write(os.path.join(d, "mixed.qxf"), archive(entries))
os.mkdir(os.path.join(d, "out"))

for windows in (False, True):
    out = os.path.join(d, "out")
    for item in os.listdir(out):
        os.unlink(os.path.join(out, item))
    args = ["extract", "mixed.qxf", "-C", "out"] + (["--windows-names"] if windows else [])
    status, stdout, err = run(*args, cwd=d)
    refused = EVERYWHERE + (WINDOWS_ONLY if windows or WINDOWS else [])
    equal(status, 1, "extract with refusals: status (windows=%s)" % windows)
    expected = sorted('qxf: mixed.qxf: entry "%s" is not a bare file name; not extracted' % escaped(n)
                      for n in refused)
    equal(sorted(err.splitlines()), expected, "refusals named (windows=%s)" % windows)
    written = sorted(n.encode("latin-1") for n in os.listdir(out))
    allowed = sorted(n for n, _ in entries if n not in refused)
    equal(written, allowed, "only bare names written (windows=%s)" % windows)
    for name in written:
        equal(read(os.path.join(out, name.decode("latin-1"))), b"data of " + name, "data of %r" % name)
    check(sorted(os.listdir(d)) == ["mixed.qxf", "out"], "nothing written beside out/")

# NAMES match without regard to A-Z case; a NAME not found is an error before
# anything is written.
d = scratch()
write(os.path.join(d, "a.qxf"), archive([(b"Alpha.TXT", b"A" * 20000), (b"beta", b"B")]))
equal(run("extract", "a.qxf", "nothere", "alpha.txt", cwd=d),
      (1, "", "qxf: a.qxf: no entry named nothere\n"), "missing NAME")
equal(sorted(os.listdir(d)), ["a.qxf"], "missing NAME: nothing written")
equal(run("extract", "a.qxf", "alpha.txt", cwd=d), (0, "", ""), "NAME matched without case")
equal(sorted(os.listdir(d)), ["Alpha.TXT", "a.qxf"], "only the NAME written, in its own case")
equal(read(os.path.join(d, "Alpha.TXT")), b"A" * 20000, "streamed data")

# A symbolic link of an entry's name is replaced, never followed, whether its
# target exists or not; an existing regular file is replaced.
d = scratch()
os.mkdir(os.path.join(d, "out"))
write(os.path.join(d, "victim"), b"precious")
os.symlink(os.path.join(d, "victim"), os.path.join(d, "out", "Alpha.TXT"))
os.symlink(os.path.join(d, "created-through-link"), os.path.join(d, "out", "beta"))
write(os.path.join(d, "a.qxf"), archive([(b"Alpha.TXT", b"new alpha"), (b"beta", b"new beta")]))
equal(run("extract", "a.qxf", "-C", "out", cwd=d), (0, "", ""), "extract over links")
equal(read(os.path.join(d, "victim")), b"precious", "link target untouched")
check(not os.path.exists(os.path.join(d, "created-through-link")), "dangling link not followed")
for name, data in [("Alpha.TXT", b"new alpha"), ("beta", b"new beta")]:
    path = os.path.join(d, "out", name)
    check(not os.path.islink(path), name + " is no longer a link")
    equal(read(path), data, name + " holds the entry")
equal(sorted(os.listdir(os.path.join(d, "out"))), ["Alpha.TXT", "beta"], "no temporary left")

# A name of the temporary's form taken by a dangling link is passed over and
# kept; -k keeps every name that is taken, a dangling link included, and
# creates nothing where it leads. (Wine shows a host's dangling link to a
# Windows program as no file at all, so -k cannot see it there.)
d = scratch()
os.symlink("nowhere", os.path.join(d, "beta.tmp"))
write(os.path.join(d, "a.qxf"), archive([(b"alpha.txt", b"new alpha"), (b"beta", b"new beta")]))
keep = not WINDOWS
if keep:
    os.symlink("kept-nowhere", os.path.join(d, "alpha.txt"))
equal(run("extract", *(["-k"] if keep else []), "a.qxf", cwd=d),
      (1, "", "qxf: alpha.txt: exists; kept\n") if keep else (0, "", ""), "extract beside dangling links")
equal(read(os.path.join(d, "beta")), b"new beta", "written past a dangling link of its temporary's name")
equal(os.readlink(os.path.join(d, "beta.tmp")), "nowhere", "the temporary's namesake kept")
if keep:
    equal(os.readlink(os.path.join(d, "alpha.txt")), "kept-nowhere", "-k keeps a dangling link")
equal(sorted(os.listdir(d)), ["a.qxf", "alpha.txt", "beta", "beta.tmp"], "nothing created through a link")

# A name or path too long for the system is named with the system's reason,
# and every other entry is still written; a file name of 255 bytes and a
# directory of more than 259 characters are within Linux's limits (the
# Windows build has Windows' limits).
if not WINDOWS:
    d = scratch()
    longest, too_long = b"n" * 255, b"t" * 256
    deep = os.path.join("d" * 150, "e" * 154)
    os.makedirs(os.path.join(d, deep))
    write(os.path.join(d, "a.qxf"), archive([(b"first", b"1"), (too_long, b"2"), (longest, b"3"), (b"last", b"4")]))
    for directory in (None, deep):
        where = ["-C", directory] if directory else []
        shown = os.path.join(directory, too_long.decode()) if directory else too_long.decode()
        equal(run("extract", "a.qxf", *where, cwd=d),
              (1, "", "qxf: %s: cannot be created: File name too long; not written\n" % shown),
              "extract of a name too long (-C %s)" % (directory and "of %d characters" % len(directory)))
        equal(sorted(os.listdir(os.path.join(d, directory or "."))),
              sorted(["first", longest.decode(), "last"] + ([] if directory else ["a.qxf", "d" * 150])),
              "the other entries written, no temporary left (-C %s)" % bool(directory))
        equal(read(os.path.join(d, directory or ".", longest.decode())), b"3", "the 255-byte name's data")

# Data beyond the end of the file: refused, and a file of that name survives.
d = scratch()
cut = archive([(b"whole", b"1234"), (b"zlast", b"x" * 5000)])[:-10]
write(os.path.join(d, "cut.qxf"), cut)
write(os.path.join(d, "zlast"), b"old zlast")
equal(run("extract", "cut.qxf", cwd=d),
      (1, "", "qxf: cut.qxf: the data of entry zlast lie beyond the end of the file; not extracted\n"),
      "extract of a cut archive")
equal(read(os.path.join(d, "whole")), b"1234", "sound entry extracted")
equal(read(os.path.join(d, "zlast")), b"old zlast", "old file kept")

# A process killed in the middle of a copy leaves nothing under the entry's
# name: the data go to a temporary first. The test build of qxf, on the test
# platform, can be killed at a chosen call.
if not WINDOWS:
    d = scratch()
    write(os.path.join(d, "big.qxf"), archive([(b"big.bin", os.urandom(100000))]))
    env = dict(os.environ, QV_HOST_KILL_AT="fwrite:3")
    killed = subprocess.run([os.environ["QXF_TEST_BUILD"], "extract", "big.qxf"], cwd=d, env=env,
                            capture_output=True)
    check(killed.returncode != 0, "killed extraction")
    check(not os.path.exists(os.path.join(d, "big.bin")), "no cut-short big.bin after a kill")
    temporary = os.path.join(d, "big.tmp")
    check(os.path.exists(temporary) and os.path.getsize(temporary) < 100000, "the kill came in the copy")

# A directory that does not exist is one error.
d = scratch()
write(os.path.join(d, "a.qxf"), archive([(b"one", b"1"), (b"two", b"2")]))
equal(run("extract", "a.qxf", "-C", "nowhere", cwd=d),
      (1, "", "qxf: nowhere: cannot create a file there: No such file or directory\n"), "missing directory")

finish()
