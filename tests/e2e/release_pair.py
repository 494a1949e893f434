#!/usr/bin/env python3
"""Writes two releases of the game, 1.1.0 and 1.2.0, as a publisher keeps
them, made from files that Debian packages put on the machine, so that they
compress as real game files do:

  OUT/old  Quorvelle.exe, Fonts.qxf, English.qxf, readme.txt
  OUT/new  a changed Quorvelle.exe; Fonts.qxf with two entries changed and
           one added, the others as they were; the same English.qxf; a new
           Credits.txt; no readme.txt

The executables are cut from Wine's 32-bit PE files one after another, the
font entries from the TrueType and bitmap fonts under /usr/share/fonts and
/usr/share/wine/fonts, the texts from the licences in
/usr/share/common-licenses. At scale 1 Fonts.qxf holds about 16 MB; every
size is multiplied by the scale. The archives are made with `qxf create`.
Every file has a fixed time (the old release's or the new one's), so the
same machine files and scale give the same bytes.

  release_pair.py --qxf QXF [--scale N] OUT
  release_pair.py --compare GAME_DIR RELEASE_DIR

OUT/old and OUT/new are made afresh; nothing else in OUT is touched.
--compare prints every way in which a game directory differs from a release
entry for entry (the same files; each archive with the same entries, names,
sizes and bytes, whatever their times and order; every other file byte for
byte) and exits with 1 when it does.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import qxf_archive  # noqa: E402

OLD_TIME = 1780000000  # 2026-05-28, the files of 1.1.0
NEW_TIME = 1793000000  # 2026-10-26, what 1.2.0 changed

EXE_SIZE = 1_200_000
TEXT_SIZE = 600_000
README_SIZE = 8_000
CREDITS_SIZE = 24_000
# The font entries of 1.1.0 (about 16 MB in all), in the order given to qxf.
FONTS = [("Title.f", 2_400_000), ("Menu.f", 1_600_000), ("Dialog.f", 2_200_000), ("Tooltip.f", 1_400_000),
         ("Ledger.f", 1_700_000), ("Map.f", 1_800_000), ("Journal.f", 1_500_000), ("Banner.f", 1_300_000),
         ("Small.f", 1_100_000), ("Mono.f", 1_000_000)]
CHANGED_FONTS = ("Dialog.f", "Map.f")
NEW_FONT = ("Runes.f", 1_400_000)


def fail(message):
    sys.exit("release_pair.py: " + message)


def pool(paths, what):
    """The files' bytes one after another, in the order of their names."""
    paths = sorted(p for p in paths if os.path.isfile(p))
    if not paths:
        fail("no " + what)
    data = bytearray()
    for path in paths:
        with open(path, "rb") as f:
            data += f.read()
    return bytes(data)


def is_pe32(path):
    with open(path, "rb") as f:
        head = f.read(4096)
    if len(head) < 64 or head[:2] != b"MZ":
        return False
    at = int.from_bytes(head[60:64], "little")
    return head[at:at + 6] == b"PE\0\0\x4c\x01"


def cut(data, start, size):
    """`size` bytes of `data` from `start`, going round to its start again."""
    out = bytearray()
    start %= len(data)
    while len(out) < size:
        out += data[start:start + size - len(out)]
        start = 0
    return bytes(out)


def write(path, data, when):
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (when, when))


def create_archive(qxf, archive, members, when):
    """`qxf create` of `members` [(name, bytes, time)] given in their order;
    the archive takes the time `when`."""
    with tempfile.TemporaryDirectory(dir=os.path.dirname(archive)) as staging:
        for name, data, time in members:
            write(os.path.join(staging, name), data, time)
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(NEW_TIME))
        subprocess.run([qxf, "create", archive] + [name for name, _, _ in members], cwd=staging, env=env,
                       check=True, stdout=subprocess.DEVNULL)
    os.utime(archive, (when, when))


def make_pair(qxf, scale, out):
    wine = "/usr/lib/i386-linux-gnu/wine/i386-windows/"
    programs = pool([p for p in glob.glob(wine + "*.dll") + glob.glob(wine + "*.exe") if is_pe32(p)],
                    "32-bit PE files under " + wine + " (wine32:i386)")
    fonts = pool(glob.glob("/usr/share/fonts/**/*.ttf", recursive=True) + glob.glob("/usr/share/wine/fonts/*"),
                 "fonts under /usr/share/fonts or /usr/share/wine/fonts")
    texts = pool(glob.glob("/usr/share/common-licenses/*"), "licences under /usr/share/common-licenses")

    old, new = os.path.join(out, "old"), os.path.join(out, "new")
    for directory in (old, new):
        shutil.rmtree(directory, ignore_errors=True)
        os.makedirs(directory)

    exe = cut(programs, 0, EXE_SIZE * scale)
    third = len(exe) // 3
    # The new executable: its middle third new code, and a little longer.
    new_exe = exe[:third] + cut(programs, len(exe), third + 4096 * scale) + exe[2 * third:]
    write(os.path.join(old, "Quorvelle.exe"), exe, OLD_TIME)
    write(os.path.join(new, "Quorvelle.exe"), new_exe, NEW_TIME)

    entries, at = {}, 0
    for name, size in FONTS:
        entries[name] = cut(fonts, at, size * scale)
        at += size * scale
    create_archive(qxf, os.path.join(old, "Fonts.qxf"),
                   [(name, entries[name], OLD_TIME) for name, _ in FONTS], OLD_TIME)
    # A changed font keeps its first and last thirds and is a little longer.
    members = []
    for name, _ in FONTS:
        data = entries[name]
        if name in CHANGED_FONTS:
            third = len(data) // 3
            data = data[:third] + cut(fonts, at, third + 1000 * scale) + data[2 * third:]
            at += third + 1000 * scale
            members.append((name, data, NEW_TIME))
        else:
            members.append((name, data, OLD_TIME))
    members.append((NEW_FONT[0], cut(fonts, at, NEW_FONT[1] * scale), NEW_TIME))
    create_archive(qxf, os.path.join(new, "Fonts.qxf"), members, NEW_TIME)

    create_archive(qxf, os.path.join(old, "English.qxf"),
                   [("QuorvelleText.qxText", cut(texts, 0, TEXT_SIZE * scale), OLD_TIME)], OLD_TIME)
    shutil.copyfile(os.path.join(old, "English.qxf"), os.path.join(new, "English.qxf"))
    os.utime(os.path.join(new, "English.qxf"), (OLD_TIME, OLD_TIME))

    write(os.path.join(old, "readme.txt"), cut(texts, TEXT_SIZE * scale, README_SIZE * scale), OLD_TIME)
    write(os.path.join(new, "Credits.txt"),
          cut(texts, (TEXT_SIZE + README_SIZE) * scale, CREDITS_SIZE * scale), NEW_TIME)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def archive_entries(data):
    """An archive's entries as {folded name: (name, bytes)}; None when the
    bytes are no archive or it holds two entries of one name."""
    if data[:4] != qxf_archive.MAGIC or len(data) < qxf_archive.FIXED_SIZE:
        return None
    try:
        _, entries = qxf_archive.unpack(data)
    except (ValueError, IndexError, UnicodeDecodeError):
        return None
    found = {}
    for e in entries:
        if e.offset + e.size > len(data):
            return None
        found[qxf_archive.fold(e.name)] = (e.name, data[e.offset:e.offset + e.size])
    return found if len(found) == len(entries) else None


def file_differences(name, got, expected):
    """How the bytes `got` of the game file `name` differ from the release's
    `expected`: an archive entry for entry, any other file byte for byte."""
    if got == expected:
        return []
    if not name.lower().endswith(".qxf"):
        return ["%s differs (%d bytes, the release's %d)" % (name, len(got), len(expected))]
    got_entries, expected_entries = archive_entries(got), archive_entries(expected)
    if got_entries is None:
        return ["%s is no archive, or holds two entries of one name" % name]
    found = []
    for key in sorted(set(got_entries) | set(expected_entries)):
        a, b = got_entries.get(key), expected_entries.get(key)
        if a is None:
            found.append("%s: entry %s is missing" % (name, b[0]))
        elif b is None:
            found.append("%s: entry %s is not in the release" % (name, a[0]))
        elif a != b:
            found.append("%s: entry %s differs (%s, %d bytes; the release's %s, %d bytes)"
                         % (name, a[0], a[0], len(a[1]), b[0], len(b[1])))
    return found


def differences(game, release):
    """What differs between the game directory and the release, one text
    each; none when the game directory holds the release entry for entry."""
    have, want = set(os.listdir(game)), set(os.listdir(release))
    found = ["%s is left in the game directory" % name for name in sorted(have - want)]
    found += ["%s is missing" % name for name in sorted(want - have)]
    for name in sorted(have & want):
        found += file_differences(name, read(os.path.join(game, name)), read(os.path.join(release, name)))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--compare", nargs=2, metavar=("GAME_DIR", "RELEASE_DIR"),
                        help="compare a game directory with a release instead")
    parser.add_argument("--qxf", help="the qxf tool that makes the archives")
    parser.add_argument("--scale", type=int, default=1, help="every size times this (default 1)")
    parser.add_argument("out", nargs="?", help="the directory that gets old/ and new/")
    args = parser.parse_args()
    if args.compare:
        found = differences(*args.compare)
        for text in found:
            print(text)
        return 1 if found else 0
    if not args.qxf or not args.out:
        parser.error("--qxf and OUT are required")
    if args.scale < 1 or args.scale > 100:
        parser.error("--scale goes from 1 to 100")
    if not os.access(args.qxf, os.X_OK):
        fail(args.qxf + " is not a program: build the host tools first")
    os.makedirs(args.out, exist_ok=True)
    make_pair(os.path.abspath(args.qxf), args.scale, os.path.abspath(args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
