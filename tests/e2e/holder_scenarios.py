"""Programs that hold a game file without stopping its replace (sharing it
for deletion, or keeping a view of it mapped); a key that can be read but not
written; free space asked where the files go; a game directory that leaves no
room for ".qxnew"; names from the registry that must not stand for the game.
Each run ends with every file and "Version" new, or both old.
"""

import os

from installer_facts import (BANNER, DIRECTPLAY_KEY, FAILED, FAULT_LINES, FREE_SPACE_LINE, GAME_DIR,
                             GAME_FILES, NOT_FOUND, PASSED, PUBLISHER_KEY, SHORT, UPDATED, VERSION_WRITTEN,
                             error_box, fault_changes, installation_files, installed, notice_box, read)
from shipped_scenarios import SHORT_DRIVE, payload_written, update_run

LONG_DIR_PARTS = ["Games", "a" * 60, "b" * 60, "c" * 60, "d" * 53]
LONG_DIR = "C:\\" + "\\".join(LONG_DIR_PARTS) + "\\"  # 246 characters: Quorvelle.exe ends at 259
CANT_SET_VERSION = "Can't set Version in the registry!"


def stepped_aside(name, folder="Games/Quorvelle"):
    """The old file of `name`, left under its old-file name while a view of it
    stays mapped (its delete waits for the restart)."""
    return lambda args: {os.path.join(folder, name + ".qxold"): read(os.path.join(args.installation, name))}


def held_run(name, hold, mode, left=None):
    """The shipped update from the demo installation while `hold` is held:
    every file and "Version" new."""
    run = update_run()
    changes = lambda args: dict(payload_written("Games/Quorvelle")(args), **(left(args) if left else {}))
    return dict(run, name=name, registry=installed(), files=installation_files, hold=hold, hold_mode=mode,
                changes=changes)


def kept_attributes(name, bits):
    """`name` written from the payload, with the attribute `bits` still set."""
    def check(path):
        data = read(path)
        attributes = int(os.getxattr(path, "user.DOSATTRIB").split(b"\0")[0], 16) \
            if "user.DOSATTRIB" in os.listxattr(path) else 0
        return [] if attributes & bits == bits else ["%s lost attributes %#x: %#x" % (name, bits, attributes)]
    return lambda args: dict(payload_written("Games/Quorvelle")(args), **{"Games/Quorvelle/" + name: check})


def holder_groups():
    """Group holders."""
    return {
        "holders": [
            held_run("Italian.qxf held open by a reader that shares everything", "Games/Quorvelle/Italian.qxf",
                     "--share", left=stepped_aside("Italian.qxf")),
            held_run("Italian.qxf mapped, its handles closed", "Games/Quorvelle/Italian.qxf", "--map",
                     left=stepped_aside("Italian.qxf")),
            held_run("Quorvelle.exe mapped, its handles closed", "Games/Quorvelle/Quorvelle.exe", "--map",
                     left=stepped_aside("Quorvelle.exe")),
            dict(name="the rebuilt Fonts.qxf mapped", faults=True, registry=installed(),
                 files=installation_files, hold="Games/Quorvelle/Fonts.qxf", hold_mode="--map",
                 lines=PASSED + FAULT_LINES, boxes=[notice_box(UPDATED)], close=True, stays_open=True,
                 changes=lambda args: dict(fault_changes(args), **stepped_aside("Fonts.qxf")(args)),
                 version=VERSION_WRITTEN),
            dict(name="the publisher's key readable but not writable", registry=installed(),
                 files=installation_files, hold_key=PUBLISHER_KEY.split("\\", 1)[1], lines=PASSED,
                 boxes=[error_box(CANT_SET_VERSION), error_box(FAILED)]),
            dict(name="a game directory of 246 characters", registry=installed(directory=LONG_DIR),
                 files=lambda args: {"/".join(LONG_DIR_PARTS + [name]): read(os.path.join(args.installation, name))
                                     for name in sorted(os.listdir(args.installation))},
                 **update_run(BANNER + ["Destination is " + LONG_DIR, "Current Version: 1.0.0", FREE_SPACE_LINE],
                              folder="/".join(LONG_DIR_PARTS))),
            dict(update_run(), name="Italian.qxf hidden and system: kept", registry=installed(),
                 files=installation_files, dos_attributes={"Games/Quorvelle/Italian.qxf": b"0x26"},
                 changes=kept_attributes("Italian.qxf", 0x6)),
            # The free space of the volume that holds the game directory.
            dict(name="free space of \\\\?\\Q:\\, not of the current drive", drive=SHORT_DRIVE,
                 registry=installed(directory="\\\\?\\Q:\\"), files={"Quorvelle.exe": b"MZ"},
                 lines=BANNER + ["Destination is \\\\?\\Q:\\", "Current Version: 1.0.0"], boxes=[error_box(SHORT)]),
            dict(name="free space of a game directory linked to another volume", drive=SHORT_DRIVE,
                 link_game_dir=True, registry=installed(), files={"Quorvelle.exe": b"MZ"},
                 lines=BANNER + ["Destination is " + GAME_DIR, "Current Version: 1.0.0"], boxes=[error_box(SHORT)]),
            # Names that a directory search would match to something else.
            dict(name="File '*' in C:\\Games\\", registry=installed(directory="C:\\Games\\", file="*"),
                 files=GAME_FILES, lines=BANNER, boxes=[error_box(NOT_FOUND)]),
            dict(name="File '.'", registry=installed(file="."), files=GAME_FILES, lines=BANNER,
                 boxes=[error_box(NOT_FOUND)]),
            dict(name="a registered folder in full-width letters, which code page 1252 cannot spell",
                 registry=installed(), files=GAME_FILES,
                 wide_registry={DIRECTPLAY_KEY: {"CurrentDirectory": "C:\\Games\\\uff31\uff55\uff4f\uff52\uff56"
                                                                     "\uff45\uff4c\uff4c\uff45"}},
                 lines=BANNER, boxes=[error_box(NOT_FOUND)]),
        ],
    }
