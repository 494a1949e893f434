"""qxf as users of tar and unzip expect it: --version, listings a script can
parse, extract -k and -O, archives from standard input and pipes, inputs that
are not files refused by name, and failed writes to standard output reported."""
import os
import subprocess
import threading

from qxf_case import *

d = scratch()
ENTRIES = [(b"a b.txt", b"blank"), (b"back\\slash", b"\\"), (b"new\nline", b"two\nlines"),
           (b"plain.dat", b"P" * 70000), (b"tab\tname", b"\t")]
SOUND = archive(ENTRIES)
write(os.path.join(d, "a.qxf"), SOUND)
write(os.path.join(d, "empty.qxf"), b"")
os.mkdir(os.path.join(d, "adir"))

code, out, err = run("--version", cwd=d)
equal((code, out.splitlines()[1:], err), (0, ["archive format: QXFs version 65537 (0x10001)"], ""),
      "--version")
check(out.startswith("qxf (Quorvelle update) ") and len(out.splitlines()) == 2, "--version: program line")
equal(run("-V", cwd=d), (code, out, err), "-V")

# Names print as PrintableName gives them: \xNN for bytes below 0x20, 0x7F and "\".
NAMES = "a b.txt\nback\\x5Cslash\nnew\\x0Aline\nplain.dat\ntab\\x09name\n"
for form in ("-1", "--names"):
    equal(run("list", form, "a.qxf", cwd=d), (0, NAMES, ""), "list " + form)
header = 24 + 16 * 5 + sum(len(n) + 1 for n, _ in ENTRIES)
equal(run("list", "--tsv", "a.qxf", cwd=d),
      (0, "a b.txt\t5\t%d\nback\\x5Cslash\t1\t%d\nnew\\x0Aline\t9\t%d\nplain.dat\t70000\t%d\n"
       "tab\\x09name\t1\t%d\n" % (header, header + 5, header + 6, header + 15, header + 70015), ""),
      "list --tsv")

# extract -k keeps an existing file (and says so); without it the file is replaced.
out_dir = os.path.join(d, "out")
os.mkdir(out_dir)
write(os.path.join(out_dir, "a b.txt"), b"mine")
equal(run("extract", "-k", "a.qxf", "A B.TXT", "plain.dat", "-C", "out", cwd=d),
      (1, "", "qxf: out/a b.txt: exists; kept\n"), "extract -k")
equal((read(os.path.join(out_dir, "a b.txt")), read(os.path.join(out_dir, "plain.dat"))),
      (b"mine", b"P" * 70000), "extract -k: the old file kept, the new one written")
equal(run("extract", "--keep", "a.qxf", "plain.dat", "-C", "out", cwd=d),
      (1, "", "qxf: out/plain.dat: exists; kept\n"), "extract --keep")
equal(run("extract", "a.qxf", "a b.txt", "-C", "out", cwd=d), (0, "", ""), "extract replaces")
equal(read(os.path.join(out_dir, "a b.txt")), b"blank", "extract replaces: new data")

# -O writes one entry's data, matched without case, whatever its name.
for form, name, data in [("-O", "NEW\nLINE", b"two\nlines"), ("--stdout", "Plain.dat", b"P" * 70000),
                         ("-O", "tab\tname", b"\t")]:
    equal(run("extract", "a.qxf", form, name, cwd=d, stdout=os.path.join(d, "got")), (0, "", ""),
          "extract " + form)
    equal(read(os.path.join(d, "got")), data, "extract %s: data" % form)
equal(run("extract", "a.qxf", "-O", "nothere", cwd=d), (1, "", "qxf: a.qxf: no entry named nothere\n"),
      "extract -O of a missing entry")
for args in [("-O",), ("-O", "x", "-O", "y"), ("-O", "x", "other"), ("-O", "x", "-C", "out"),
             ("-O", "x", "-k")]:
    code, out, err = run("extract", "a.qxf", *args, cwd=d)
    check(code == 2 and err.startswith("qxf: ") and err.endswith("Try 'qxf --help'.\n"),
          "usage error for extract %r" % (args,))

# An archive from standard input ("-").
equal(run("list", "-1", "-", cwd=d, stdin=SOUND), (0, NAMES, ""), "list - from standard input")
equal(run("verify", "-", cwd=d, stdin=SOUND), (0, "-: ok, 5 entries, %d bytes\n" % len(SOUND), ""),
      "verify - from standard input")
equal(run("extract", "-", "-O", "a b.txt", cwd=d, stdin=SOUND, stdout=os.path.join(d, "got")),
      (0, "", ""), "extract -O from standard input")
equal(read(os.path.join(d, "got")), b"blank", "extract -O from standard input: data")
equal(run("list", "-", cwd=d, stdin=b""),
      (15, "", "qxf: Read Error with -!: the file holds 0 bytes, fewer than the 24 of the fixed header\n"),
      "list of an empty standard input")

# What cannot be an archive to write, or a FILE.
equal(run("list", "empty.qxf", cwd=d),
      (15, "", "qxf: Read Error with empty.qxf!: the file holds 0 bytes, fewer than the 24 of the "
       "fixed header\n"), "list of an empty file")
for command in ("create", "rebuild"):
    code, out, err = run(command, "-", "a.qxf", cwd=d)
    equal((code, err.splitlines()[0]),
          (2, "qxf: %s writes a named ARCHIVE, not standard output: its table is written last, at its "
           "start" % command), command + " -")
equal(run("create", "new.qxf", "-", cwd=d),
      (1, "", "qxf: -: standard input cannot be a FILE: an entry takes its name from a named file\n"),
      "create with - as a FILE")

# A directory as any command's input.
for args in [("list", "adir"), ("verify", "adir"), ("extract", "adir"), ("extract", "adir", "-O", "x")]:
    equal(run(*args, cwd=d), (1, "", "qxf: adir: is a directory\n"), " ".join(args))
equal(run("rebuild", "adir", "a.qxf", cwd=d), (1, "", "qxf: adir: is a directory\n"), "rebuild adir")

if not WINDOWS:
    # Devices and pipes: an archive is read whole from a pipe; written, or
    # taken as a FILE, only as a named file.
    for args in [("list", "/dev/null"), ("verify", "/dev/null"), ("extract", "/dev/null")]:
        equal(run(*args, cwd=d), (1, "", "qxf: /dev/null: is a device, not a file\n"), " ".join(args))
    equal(run("rebuild", "/dev/null", "a.qxf", cwd=d),
          (1, "", "qxf: /dev/null: is a device, not a file: rebuild replaces ARCHIVE in place\n"),
          "rebuild /dev/null")
    equal(run("create", "new.qxf", "/dev/null", cwd=d),
          (1, "", "qxf: /dev/null: is a device, not a file: an entry is made from a named file\n"),
          "create with a device as a FILE")

    # Unix names: ARCHIVE, FILE and -C DIR may hold "C:" and "\\", yet no
    # entry takes a name with "\\" or ":", which the game reads as a path.
    unix = os.path.join(d, "unix")
    os.mkdir(unix)
    os.mkdir(os.path.join(unix, "d\\"))
    for name in ("C:x", "a\\b", "plain", "d\\/inner"):
        write(os.path.join(unix, name), name.encode())
    equal(run("create", "C:new.qxf", "C:x", "a\\b", cwd=unix),
          (1, "", "qxf: C:x: an entry's name takes no \\ or :\n"
                  "qxf: a\\x5Cb: an entry's name takes no \\ or :\n"), "create with FILEs named C:x and a\\b")
    equal(run("create", "C:new.qxf", "plain", "d\\/inner", cwd=unix), (0, "", ""), "create C:new.qxf")
    equal(run("list", "-1", "C:new.qxf", cwd=unix), (0, "inner\nplain\n", ""), "list C:new.qxf")
    os.unlink(os.path.join(unix, "d\\", "inner"))
    equal(run("extract", "C:new.qxf", "-C", "d\\", cwd=unix), (0, "", ""), "extract -C d\\")
    equal((read(os.path.join(unix, "d\\", "plain")), read(os.path.join(unix, "d\\", "inner"))),
          (b"plain", b"d\\/inner"), "extract -C d\\: data")

    pipe = os.path.join(d, "pipe")
    os.mkfifo(pipe)

    def through_pipe(data, *args, **options):
        """Runs qxf with `data` written into the named pipe meanwhile."""
        def feed():
            with open(pipe, "wb") as f:
                f.write(data)
        writer = threading.Thread(target=feed, daemon=True)
        writer.start()
        result = run(*args, cwd=d, **options)
        writer.join(timeout=10)
        return result

    equal(through_pipe(SOUND, "list", "--tsv", "pipe")[0], 0, "list from a pipe")
    equal(through_pipe(SOUND, "verify", "pipe"), (0, "pipe: ok, 5 entries, %d bytes\n" % len(SOUND), ""),
          "verify from a pipe")
    os.mkdir(os.path.join(d, "piped"))
    equal(through_pipe(SOUND, "extract", "pipe", "plain.dat", "-C", "piped"), (0, "", ""),
          "extract from a pipe")
    equal(read(os.path.join(d, "piped", "plain.dat")), b"P" * 70000, "extract from a pipe: data")
    # Refused before the pipe is opened: nothing writes into it.
    equal(run("rebuild", "pipe", "a.qxf", cwd=d),
          (1, "", "qxf: pipe: is a pipe, not a file: rebuild replaces ARCHIVE in place\n"), "rebuild of a pipe")
    equal(run("create", "new.qxf", "pipe", cwd=d),
          (1, "", "qxf: pipe: is a pipe, not a file: an entry is made from a named file\n"),
          "create with a pipe as a FILE")
    check(not os.path.exists(os.path.join(d, "new.qxf")), "nothing created")

    # A progress bar for large work, on a terminal only (script gives a pty).
    big = os.path.join(d, "big.bin")
    write(big, bytes(range(256)) * (9 << 12))  # 9 MiB
    equal(run("create", "quiet.qxf", "big.bin", cwd=d), (0, "", ""), "create: no bar into a file")
    for command, label in [("create big.qxf big.bin", "creating"), ("rebuild big.qxf big.bin", "rebuilding"),
                           ("extract big.qxf -C piped", "extracting")]:
        shown = subprocess.run(["script", "-qec", " ".join(QXF) + " " + command, "/dev/null"], cwd=d,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=120).stdout.decode()
        check(shown.startswith("\r%s [" % label) and
              shown.endswith("\r%s [%s] 100%%\r\n" % (label, "#" * 40)), "%s: bar %r" % (command, shown[-80:]))
    equal(read(os.path.join(d, "piped", "big.bin")), read(big), "extract with a bar: data")

    # Every command that writes to standard output, into a full device.
    FULL = "qxf: standard output: write failed: No space left on device\n"
    for args in [("list", "a.qxf"), ("list", "-1", "a.qxf"), ("list", "--tsv", "a.qxf"), ("verify", "a.qxf"),
                 ("extract", "a.qxf", "-O", "plain.dat"), ("--help",), ("--version",)]:
        equal(run(*args, cwd=d, stdout="/dev/full"), (1, "", FULL), " ".join(args) + " >/dev/full")

finish()
