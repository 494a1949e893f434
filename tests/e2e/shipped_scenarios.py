"""The shipped table's scenarios: the boxes that end a run before the work,
free space, passing runs, screen sizes, versions, and targets that cannot be
replaced.
"""

import os

from installer_facts import (ALREADY, BANNER, CANT_CREATE, DECOMPRESSING, DIRECTPLAY_KEY, FREE_SPACE_LINE,
                             GAME_DIR, GAME_FILES, NO_VERSION, NOT_FOUND, PASSED, PAYLOAD_NAMES, PUBLISHER_KEY,
                             RUNNING, SHORT, UPDATED, VERSION_WRITTEN, error_box, installed, notice_box, read)
from scenario_run import check_run
from wine_harness import SW_SHOWMAXIMIZED, Binary, Dword

SHORT_DRIVE = 37 * 1024 * 1024            # one page of it taken by the game file
EXACT_DRIVE = SHORT_DRIVE + 4096          # leaves exactly 38,797,312 bytes free


def payload_written(folder):
    """The six payload files in `folder`, each its source byte for byte."""
    return lambda args: {os.path.join(folder, name): read(os.path.join(args.payload, name))
                         for name in PAYLOAD_NAMES}


def with_files(extra):
    return dict(GAME_FILES, **extra)


def already_installed_run():
    """A second run after an update: refused, nothing changed."""
    return dict(lines=BANNER + ["Destination is " + GAME_DIR, "Current Version: 1.1.0"],
                boxes=[notice_box(ALREADY)])


def update_run(lines=PASSED, folder="Games/Quorvelle"):
    """The shipped table's whole run: six files, the version, the success box,
    the window open until it is closed."""
    return dict(lines=lines + DECOMPRESSING, boxes=[notice_box(UPDATED)], close=True,
                stays_open=True, changes=payload_written(folder), version=VERSION_WRITTEN)


def second_copy(wine, args, root, sub, failures):
    """A second copy of the installer, started while the first stands at a
    box: its own box alone, from a window it never shows, exit 0, every file
    and "Version" as the first left them."""
    found = []
    check_run(wine, args, dict(check_window=False), dict(lines=[], boxes=[error_box(RUNNING)]), root, sub, found)
    failures.extend("second copy: " + failure for failure in found)


def passing_run(screen):
    return dict(registry=installed(), files=GAME_FILES, screen=screen, **update_run())


def skipped_run(version):
    """Every entry is behind the gate: nothing written or logged, the success box."""
    return dict(name="installed %r: every entry skipped" % version,
                registry=installed(version=version), files=GAME_FILES, close=True,
                stays_open=True, boxes=[notice_box(UPDATED)],
                lines=BANNER + ["Destination is " + GAME_DIR, "Current Version: " + version,
                                FREE_SPACE_LINE])


def blocked_run(name, **kind):
    """A target that cannot be replaced: the create box before any line, exit 0,
    every file and the version unchanged."""
    return dict(name=name, registry=installed(),
                files=with_files({"Games/Quorvelle/German.qxf": b"QXFs old German",
                                  "Games/Quorvelle/Italian.qxf": b"QXFs old Italian"}),
                lines=PASSED, boxes=[error_box(CANT_CREATE)], **kind)


def shipped_groups():
    """Groups boxes, free_space, passing, screens, versions and blocked."""
    return {
        "boxes": [
            dict(name="game key missing", registry={}, files=GAME_FILES,
                 lines=BANNER, boxes=[error_box(NOT_FOUND)]),
            dict(name="game executable missing", registry=installed(),
                 files={"Games/Quorvelle/Fonts.qxf": b"QXFs"},
                 lines=BANNER, boxes=[error_box(NOT_FOUND)]),
            dict(name="version missing", registry=installed(version=None), files=GAME_FILES,
                 lines=BANNER + ["Destination is " + GAME_DIR], boxes=[error_box(NO_VERSION)]),
            dict(name="already installed", registry=installed(version="1.1.0"), files=GAME_FILES,
                 **already_installed_run()),
            # Values longer than the buffers that take them.
            dict(name="File of 256 characters", registry=installed(file="Q" * 256), files=GAME_FILES,
                 lines=BANNER, boxes=[error_box(NOT_FOUND)]),
            dict(name="CurrentDirectory of 260 characters", registry=installed(directory="C:\\" + "g" * 257),
                 files=GAME_FILES, lines=BANNER, boxes=[error_box(NOT_FOUND)]),
            dict(name="Version of 16 characters", registry=installed(version="1.0.0" + "0" * 11),
                 files=GAME_FILES, lines=BANNER + ["Destination is " + GAME_DIR], boxes=[error_box(NO_VERSION)]),
            # REG_SZ data longer than the 79 bytes allowed fail the read,
            # whatever comes first in them (regedit adds a terminator).
            dict(name="Version with a zero and more data past its 79 bytes",
                 registry={DIRECTPLAY_KEY: installed()[DIRECTPLAY_KEY],
                           PUBLISHER_KEY: {"Version": b"1.0.0\0" + b"x" * 100}},
                 files=GAME_FILES, lines=BANNER + ["Destination is " + GAME_DIR], boxes=[error_box(NO_VERSION)]),
        ],
        "free_space": [
            dict(name="free space one page short", drive=SHORT_DRIVE,
                 registry=installed(directory="Q:\\"), files={"Quorvelle.exe": b"MZ"},
                 lines=BANNER + ["Destination is Q:\\", "Current Version: 1.0.0"],
                 boxes=[error_box(SHORT)]),
            dict(name="free space exactly 37 MiB", drive=EXACT_DRIVE,
                 registry=installed(directory="Q:\\"), files={"Quorvelle.exe": b"MZ"},
                 **update_run(BANNER + ["Destination is Q:\\", "Current Version: 1.0.0",
                                        "Free Space: 37888k"], folder="")),
            # The fault build's threshold of 16 KiB, named in MiB rounded up.
            dict(name="free space below a threshold of 16 KiB", faults=True, drive=1024 * 1024, free=8 * 1024,
                 registry=installed(directory="Q:\\"), files={"Quorvelle.exe": b"MZ"},
                 lines=BANNER + ["Destination is Q:\\", "Current Version: 1.0.0"],
                 boxes=[error_box("You need at least 1mb of free harddrive space for this update to install!")]),
            # An empty "CurrentDirectory" names the root of the current drive,
            # for the search, the free space and the files written alike.
            dict(name="empty game directory: the current drive's root", drive=40 * 1024 * 1024,
                 cwd="Q:\\", registry=installed(directory=""), files={"Quorvelle.exe": b"MZ"},
                 **update_run(BANNER + ["Destination is \\", "Current Version: 1.0.0",
                                        "Free Space: 40956k"], folder="")),
        ],
        "passing": [
            dict(name="update from 1.0.0 on 1024x768, then a second run",
                 registry=installed(), files=GAME_FILES, screen=0,
                 runs=[update_run(), already_installed_run()]),
            # One copy at a time: a second one started while the first stands
            # at its success box stops with a box of its own, and the first
            # completes.
            dict(name="a second copy started while the first stands at its success box", screen=0,
                 registry=installed(), files=GAME_FILES, meanwhile=second_copy, **update_run()),
            # The show state the program was started with reaches the window.
            dict(name="started maximized", show=SW_SHOWMAXIMIZED, **passing_run(0)),
            # Data without a terminator, and text with junk after its zero byte
            # (and no backslash before it). The version written is REG_SZ.
            dict(name="registry data unterminated or with junk after the zero", screen=0,
                 registry={DIRECTPLAY_KEY: {"CurrentDirectory": b"C:\\Games\\Quorvelle\0junk",
                                            "File": Binary(b"Quorvelle.exe")},
                           PUBLISHER_KEY: {"Version": Binary(b"1.0.0")}},
                 files=GAME_FILES, **update_run()),
            # An empty version, and one of another type: its bytes up to the
            # first zero ("1.0"), both below the update's.
            dict(name="Version empty", screen=0, registry=installed(version=""), files=GAME_FILES,
                 **update_run(BANNER + ["Destination is " + GAME_DIR, "Current Version: ", FREE_SPACE_LINE])),
            dict(name="Version a REG_DWORD", screen=0,
                 registry={DIRECTPLAY_KEY: installed()[DIRECTPLAY_KEY],
                           PUBLISHER_KEY: {"Version": Dword(0x00302E31)}},
                 files=GAME_FILES,
                 **update_run(BANNER + ["Destination is " + GAME_DIR, "Current Version: 1.0", FREE_SPACE_LINE])),
        ],
        "screens": [
            dict(name="passing run on 640x480", **passing_run(1)),
            dict(name="passing run on 512x384", **passing_run(2)),
        ],
        # Versions compare as strings of bytes.
        "versions": [
            skipped_run("1.2.0"),
            skipped_run("1.10"),
            skipped_run("1.1.0 "),
            dict(name="installed '1.1': every entry runs", registry=installed(version="1.1"),
                 files=GAME_FILES,
                 **update_run(BANNER + ["Destination is " + GAME_DIR, "Current Version: 1.1",
                                        FREE_SPACE_LINE])),
        ],
        # The last file of the table held by another process, as a running
        # game holds it, or as a reader that does not share deletion; a
        # read-only file in the middle of the table.
        "blocked": [
            blocked_run("Italian.qxf held open without sharing", hold="Games/Quorvelle/Italian.qxf"),
            blocked_run("German.qxf read-only", readonly="Games/Quorvelle/German.qxf"),
            blocked_run("Quorvelle.exe held open without sharing", hold="Games/Quorvelle/Quorvelle.exe"),
            # Read and write shared, deletion not, as the run time's fopen(..., "rb").
            blocked_run("Italian.qxf held open for reading, sharing reading and writing only",
                        hold="Games/Quorvelle/Italian.qxf", hold_mode="--share-read-write"),
        ],
    }
