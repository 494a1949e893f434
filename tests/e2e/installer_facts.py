"""What the installers under test show and write: the registry of an
installed game, the texts of the lines and boxes, the payload that the
shipped table writes, the demo installation, and the fault test build's
writes with the check of the Fonts.qxf that it rebuilds.
"""

import os
import re
import sys
import tomllib

import wine_harness

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))
import qxf_archive  # noqa: E402

DIRECTPLAY_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\DirectPlay\Applications\Quorvelle"
PUBLISHER_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\Tavistrand\Quorvelle"

CAPTION = "Quorvelle Update"
NOT_FOUND = ("Can't find the game Quorvelle on this system, You must have the game "
             "installed for this update to work correctly.")
NO_VERSION = "Can't find the version number for Quorvelle!"
ALREADY = "This update is already installed."
SHORT = "You need at least 37mb of free harddrive space for this update to install!"
RUNNING = "The Quorvelle update is already running."
UPDATED = "Quorvelle is now updated!\nTo Exit click on the X in the upper right corner."

# The value that the robot reads before the start and after the end.
VERSION_VALUE = (PUBLISHER_KEY.split("\\", 1)[1], "Version")

BANNER = [
    re.compile(r"(?=.*\bTavistrand\b)(?=.*\b(19|20)\d\d\b).*"),
    re.compile(r"Update utility: (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
               r"[ 1-3]\d \d{4} [0-2]\d:[0-5]\d:[0-5]\d"),
    "Searching for Quorvelle",
]

GAME_DIR = r"C:\Games\Quorvelle" + "\\"
FREE_SPACE_LINE = re.compile(r"Free Space: \d+k")


def installed(directory=GAME_DIR, file="Quorvelle.exe", version="1.0.0"):
    """Registry of an installed game; None for a value leaves it out."""
    directplay = {"CurrentDirectory": directory, "File": file}
    publisher = {"Version": version}
    return {
        DIRECTPLAY_KEY: {k: v for k, v in directplay.items() if v is not None},
        PUBLISHER_KEY: {k: v for k, v in publisher.items() if v is not None},
    }


GAME_FILES = {"Games/Quorvelle/Quorvelle.exe": b"MZ stand-in for the game\n",
              "Games/Quorvelle/Fonts.qxf": b"QXFs\0\0\0\0"}

# The files that the shipped table writes, in its order (resources 102 to
# 107), as the shipped update's description lists them.
SHIPPED_DESCRIPTION = os.path.join(HERE, "..", "..", "resources", "update.toml")
with open(SHIPPED_DESCRIPTION, "rb") as description:
    PAYLOAD_NAMES = [entry["name"] for entry in tomllib.load(description)["entry"]
                     if entry["action"] == "extract decoded"]
DECOMPRESSING = ["Decompressing " + name for name in PAYLOAD_NAMES]
PASSED = BANNER + ["Destination is " + GAME_DIR, "Current Version: 1.0.0", FREE_SPACE_LINE]

CANT_CREATE = "Can't create output file!\nThis program can't continue!"
FAILED = "There was a error copying the files. This update did not compleate."

# "1.1.0" and its terminator, as REG_SZ.
VERSION_WRITTEN = {"type": 1, "size": 6, "data": "312e312e3000"}

DEMO_PAYLOAD = os.path.join(HERE, "..", "..", "demo", "payload")


def error_box(text, owner="MainWindow"):
    return {"caption": CAPTION, "text": text, "icon": "error", "owner": owner, "buttons": ["OK"]}


def notice_box(text):
    return {"caption": CAPTION, "text": text, "icon": "none", "owner": "MainWindow",
            "buttons": ["OK"]}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def registry_file(registry):
    """regedit's text that removes both keys of the game and writes `registry`."""
    return wine_harness.reg_file(registry, removed=(DIRECTPLAY_KEY, PUBLISHER_KEY.rsplit("\\", 1)[0]))


def installation_files(args):
    """The demo installation of 1.0.0 as C:\\Games\\Quorvelle\\."""
    return {"Games/Quorvelle/" + name: read(os.path.join(args.installation, name))
            for name in sorted(os.listdir(args.installation))}


# The fault test build (--faults): the game's executable and English.qxf
# decoded, AM12PT.F (stored) and ben12PT.f (decoded) queued and merged into
# Fonts.qxf, then the version; its free-space threshold is 16 KiB.
FAULT_DIR = "Games/Quorvelle"
FAULT_LINES = ["Decompressing Quorvelle.exe", "Decompressing English.qxf", "Copying AM12PT.F",
               "Decompressing ben12PT.f", "Rebuilding: Fonts.qxf", "Rebuilding compleate."]


def font_patches():
    """The two patch files of the demo payload that the test builds queue."""
    return {"AM12PT.F": read(os.path.join(DEMO_PAYLOAD, "fonts", "am12pt.f")),
            "ben12PT.f": read(os.path.join(DEMO_PAYLOAD, "fonts", "ben12PT.f"))}


def fault_new_files(args):
    """The files that the fault build writes whole, with their new bytes."""
    return dict({name: read(os.path.join(args.payload, name))
                 for name in ("Quorvelle.exe", "English.qxf")}, **font_patches())


def fault_changes(args, folder=FAULT_DIR):
    """A completed run of the fault build, as `changes` of a run."""
    old = read(os.path.join(args.installation, "Fonts.qxf"))
    changes = {os.path.join(folder, name): data for name, data in fault_new_files(args).items()}
    changes[os.path.join(folder, "Fonts.qxf")] = \
        lambda path: check_rebuilt_fonts(path, old, font_patches())
    return changes


def check_rebuilt_fonts(path, old, patches):
    """The rebuilt Fonts.qxf against the old archive's bytes `old`: the old
    entries that no patch replaced, with their data and times, and each patch
    file under its own name, with its data and the time of the file that the
    run wrote; the table sorted, the data back to back, spare slots zero."""
    data = read(path)
    header, entries = qxf_archive.unpack(data)
    failures = []
    if (header.magic, header.version, header.table) != (qxf_archive.MAGIC, qxf_archive.VERSION,
                                                        qxf_archive.FIXED_SIZE):
        failures.append("Fonts.qxf header %r" % (header,))
    if header.total != len(data):
        failures.append("Fonts.qxf totalSize %d, length %d" % (header.total, len(data)))
    fold = qxf_archive.fold
    replaced = {fold(name) for name in patches}
    want = {e.name: (e.size, e.time, old[e.offset:e.offset + e.size])
            for e in qxf_archive.unpack(old)[1] if fold(e.name) not in replaced}
    for name, contents in patches.items():
        mtime = int(os.stat(os.path.join(os.path.dirname(path), name)).st_mtime)
        want[name] = (len(contents), mtime, contents)
    got = {e.name: (e.size, e.time, data[e.offset:e.offset + e.size]) for e in entries}
    if got != want:
        failures.append("Fonts.qxf entries %r, expected %r" % (got, want))
    if [fold(e.name) for e in entries] != sorted(fold(e.name) for e in entries):
        failures.append("Fonts.qxf table not sorted: %r" % [e.name for e in entries])
    at = header.header_size
    for offset, size in sorted((e.offset, e.size) for e in entries):
        if offset != at:
            failures.append("Fonts.qxf data not back to back from the header: %r" % entries)
            break
        at += size
    pool = min((e.name_at for e in entries), default=header.header_size)
    if any(data[qxf_archive.FIXED_SIZE + qxf_archive.SLOT_SIZE * len(entries):pool]):
        failures.append("Fonts.qxf spare slots not zero")
    return failures
