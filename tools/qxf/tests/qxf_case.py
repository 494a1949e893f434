"""What the qxf tool tests share: running the tool in a scratch directory and
writing archives byte by byte, sound or broken on purpose.

The command line names the tool: a host qxf, or "wine qxf.exe" for the
Windows build, which always applies the Windows name rules."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "common"))
import qxf_archive  # noqa: E402

QXF = sys.argv[1:-1] + [os.path.abspath(sys.argv[-1])]
WINDOWS = QXF[-1].lower().endswith(".exe")
FAILURES = []

if WINDOWS:
    # A first start may set up the prefix, with messages of its own.
    subprocess.run([*QXF, "--help"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)


def run(*args, cwd, env=None, stdin=None, stdout=None):
    """Runs qxf; returns (exit status, stdout, stderr) as text. `stdin` is
    bytes for standard input, `stdout` a path to write standard output to."""
    full_env = dict(os.environ)
    full_env.pop("SOURCE_DATE_EPOCH", None)
    full_env.update(env or {})
    # Files, not pipes: Wine's service processes keep inherited pipes open
    # for seconds after the program has ended.
    with tempfile.TemporaryFile() as in_file, tempfile.TemporaryFile() as out_file, \
            tempfile.TemporaryFile() as err_file:
        in_file.write(stdin or b"")
        in_file.seek(0)
        target = open(stdout, "wb") if stdout else out_file
        done = subprocess.run([*QXF, *args], cwd=cwd, env=full_env,
                              stdin=in_file if stdin is not None else subprocess.DEVNULL,
                              stdout=target, stderr=err_file, timeout=120)
        if stdout:
            target.close()
        out_file.seek(0)
        err_file.seek(0)
        out, err = out_file.read().decode("latin-1"), err_file.read().decode("latin-1")
    if WINDOWS:  # text-mode streams end lines with CR LF
        out, err = out.replace("\r\n", "\n"), err.replace("\r\n", "\n")
    return (done.returncode, out, err)


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)


def equal(actual, expected, what):
    if actual != expected:
        FAILURES.append(what)
        print("FAIL:", what)
        print("  expected:", repr(expected))
        print("  actual:  ", repr(actual))


def scratch():
    return tempfile.mkdtemp(prefix="qxf-test-")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def archive(entries, spare_slots=0, spare_pool=0, time=1700000000):
    """A sound archive of (name bytes, data bytes) in the order given, laid
    out as the writer lays it out."""
    return qxf_archive.pack([(name, time, data) for name, data in entries], spare_slots, spare_pool)


def fields(data):
    """(totalSize, entryCount, headerSize, tableOffset) and the entries as
    (name, size, time, dataOffset, nameOffset)."""
    header, entries = qxf_archive.unpack(data)
    assert (header.magic, header.version) == (qxf_archive.MAGIC, qxf_archive.VERSION)
    return (header.total, header.count, header.header_size, header.table), entries


def finish():
    if FAILURES:
        print(len(FAILURES), "check(s) failed")
        sys.exit(1)
    print("all checks passed")
