"""The scenarios of the installer's other builds: the test build's table
(every kind of action, and two ends), the next update, and an update made
from a base.
"""

import os
import subprocess

from installer_facts import (BANNER, FAILED, FREE_SPACE_LINE, GAME_DIR, HERE, PAYLOAD_NAMES, UPDATED,
                             VERSION_WRITTEN, check_rebuilt_fonts, error_box, font_patches, installation_files,
                             installed, notice_box, qxf_archive, read)

TEST_DATA = os.path.join(HERE, "test_build")

TEST_BUILD_LINES = ["Copying Notes.txt", "Deleting readme.txt", "Copying AM12PT.F",
                    "Copying ben12PT.f", "Rebuilding: Fonts.qxf", "Rebuilding compleate."]


def test_build_changes(args):
    """Notes.txt written as stored, readme.txt deleted, the two patch files
    written as stored and merged into Fonts.qxf."""
    patches = font_patches()
    changes = {"Games/Quorvelle/Notes.txt": read(os.path.join(TEST_DATA, "Notes.txt")),
               "Games/Quorvelle/readme.txt": None}
    for name, data in patches.items():
        changes["Games/Quorvelle/" + name] = data
    old = read(os.path.join(args.installation, "Fonts.qxf"))
    changes["Games/Quorvelle/Fonts.qxf"] = lambda path: check_rebuilt_fonts(path, old, patches)
    return changes


def test_build_files(args):
    """The demo installation, and a program named notepad.exe in the current
    directory that the installer must not start (one that exits at once)."""
    return dict(installation_files(args), **{"Games/Quorvelle/notepad.exe": read(args.holder)})


def test_build_run(version, boxes, **more):
    return dict(name="test build from %s" % version, registry=installed(version=version),
                files=test_build_files, cwd=GAME_DIR, changes=test_build_changes,
                notepad=[r"Notes\.txt.*"],
                lines=BANNER + ["Destination is " + GAME_DIR, "Current Version: " + version,
                                FREE_SPACE_LINE] + TEST_BUILD_LINES,
                boxes=boxes, **more)


# The next update (QuorvelleUpdateNext.exe, from next_update/update.toml):
# 1.2.0 over an installed 1.1.0. A seventh file, the old readme deleted, a new
# am12pt.f queued and merged into Fonts.qxf, the version; then the checksum
# file that its build wrote checks out in the game directory.
NEXT_DATA = os.path.join(HERE, "next_update")
NEXT_LINES = ["Decompressing Credits.txt", "Deleting readme.txt", "Copying am12pt.f",
              "Rebuilding: Fonts.qxf", "Rebuilding compleate."]


def installed_1_1_0(args):
    """The demo installation after the shipped update: its files and the six new ones."""
    files = installation_files(args)
    files.update({"Games/Quorvelle/" + name: read(os.path.join(args.payload, name)) for name in PAYLOAD_NAMES})
    return files


def checksums_hold(sums):
    """A check of a file written in the game directory: `sha256sum -c` of the
    build's checksum file there passes."""
    def check(path):
        done = subprocess.run(["sha256sum", "--strict", "-c", sums], cwd=os.path.dirname(path),
                              capture_output=True, text=True)
        return [] if done.returncode == 0 else ["sha256sum -c %s: %s" % (sums, done.stdout + done.stderr)]
    return check


def next_update_changes(args):
    old = read(os.path.join(args.payload, "Fonts.qxf"))
    patches = {"am12pt.f": read(os.path.join(NEXT_DATA, "am12pt.f"))}
    sums = os.path.splitext(args.exe)[0] + ".sha256"
    credits = read(os.path.join(NEXT_DATA, "Credits.txt"))
    return {"Games/Quorvelle/Credits.txt":
            lambda path: (["Credits.txt differs from its source"] if read(path) != credits else [])
            + checksums_hold(sums)(path),
            "Games/Quorvelle/readme.txt": None,
            "Games/Quorvelle/am12pt.f": patches["am12pt.f"],
            "Games/Quorvelle/Fonts.qxf": lambda path: check_rebuilt_fonts(path, old, patches)}


def next_update_scenarios():
    return [dict(name="1.2.0 from its own description over 1.1.0", registry=installed(version="1.1.0"),
                 files=installed_1_1_0, changes=next_update_changes,
                 lines=BANNER + ["Destination is " + GAME_DIR, "Current Version: 1.1.0", FREE_SPACE_LINE]
                 + NEXT_LINES,
                 boxes=[notice_box(UPDATED)], close=True, stays_open=True,
                 version={"type": 1, "size": 6, "data": "312e322e3000"})]


# The update made from a base (QuorvelleUpdateBase.exe, from
# base_update/update.toml.in): 1.1.0's two fonts over the installed 1.0.0
# alone, ben12PT.f decoded. Over its base it completes; over another installed
# version, or a Fonts.qxf whose kept entry am10pt.f differs, it stops with its
# box and the failure box before its first write.
BASE_LINES = ["Copying AM12PT.F", "Decompressing ben12PT.f", "Rebuilding: Fonts.qxf", "Rebuilding compleate."]
NOT_THE_BASE = ("Fonts.qxf is not the one of Quorvelle 1.0.0 that this update patches: reinstall the game's "
                "files, then run the update again.")


def base_update_changes(args):
    old = read(os.path.join(args.installation, "Fonts.qxf"))
    patches = font_patches()
    changes = {"Games/Quorvelle/" + name: data for name, data in patches.items()}
    changes["Games/Quorvelle/Fonts.qxf"] = lambda path: check_rebuilt_fonts(path, old, patches)
    return changes


def kept_entry_changed(args):
    """The demo installation with one byte of Fonts.qxf's am10pt.f changed."""
    files = installation_files(args)
    fonts = bytearray(files["Games/Quorvelle/Fonts.qxf"])
    entry = next(e for e in qxf_archive.unpack(bytes(fonts))[1] if e.name == "am10pt.f")
    fonts[entry.offset + entry.size // 2] ^= 0x20
    files["Games/Quorvelle/Fonts.qxf"] = bytes(fonts)
    return files


def base_update_refused(name, version, files, box):
    return dict(name=name, registry=installed(version=version), files=files,
                lines=BANNER + ["Destination is " + GAME_DIR, "Current Version: " + version, FREE_SPACE_LINE],
                boxes=[error_box(box), error_box(FAILED)])


def base_update_scenarios():
    return [
        dict(name="made from a base, over that base", registry=installed(), files=installation_files,
             changes=base_update_changes,
             lines=BANNER + ["Destination is " + GAME_DIR, "Current Version: 1.0.0", FREE_SPACE_LINE] + BASE_LINES,
             boxes=[notice_box(UPDATED)], close=True, stays_open=True, version=VERSION_WRITTEN),
        base_update_refused("made from a base, over an installed version it does not name", "1.0.5",
                            installation_files, "This update is for Quorvelle 1.0.0; the installed version is 1.0.5."),
        base_update_refused("made from a base, over a Fonts.qxf with a kept entry changed", "1.0.0",
                            kept_entry_changed, NOT_THE_BASE),
    ]


def build_groups():
    """Groups test_build, next_update and base_update."""
    return {
        # The test build's table: stored extract, view, delete, two queued
        # patches and a rebuild, an entry of no action, then either an entry
        # that selects no group (from below 1.0.5) or a missing resource,
        # which stops the run before its first write.
        "test_build": [
            test_build_run("1.0.0", boxes=[error_box("Invalid Process Action!"),
                                           notice_box(UPDATED)],
                           close=True, stays_open=True),
            # The missing resource is found by the check before the first
            # write: nothing is written, logged or shown in Notepad.
            dict(name="test build from 1.0.7", registry=installed(version="1.0.7"), files=test_build_files,
                 cwd=GAME_DIR, lines=BANNER + ["Destination is " + GAME_DIR, "Current Version: 1.0.7",
                                               FREE_SPACE_LINE],
                 boxes=[error_box("Can't alloc Resource!\n"), error_box(FAILED)]),
        ],
        "next_update": next_update_scenarios(),
        "base_update": base_update_scenarios(),
    }
