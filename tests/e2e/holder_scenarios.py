"""Programs that hold a game file without stopping its replace (sharing it
for deletion, or keeping a view of it mapped), also while the old file of the
update before is still mapped; a key that can be read but not written; free
space asked where the files go; a game directory that leaves no room for
".qxnew", with files of the player's under the short side names; names from
the registry that must not stand for the game. Each run ends with every file
and "Version" new, or both old.
"""

import os

from installer_facts import (BANNER, DIRECTPLAY_KEY, FAILED, FAULT_LINES, FREE_SPACE_LINE, GAME_DIR,
                             GAME_FILES, NOT_FOUND, PASSED, PUBLISHER_KEY, SHORT, UPDATED, VERSION_WRITTEN,
                             error_box, fault_changes, installation_files, installed, notice_box, read)
from shipped_scenarios import SHORT_DRIVE, payload_written, update_run

LONG_DIR_PARTS = ["Games", "a" * 60, "b" * 60, "c" * 60, "d" * 53]
LONG_DIR = "C:\\" + "\\".join(LONG_DIR_PARTS) + "\\"  # 246 characters: Quorvelle.exe ends at 259
LONG_FOLDER = "/".join(LONG_DIR_PARTS)
CANT_SET_VERSION = "Can't set Version in the registry!"
# Files of the player's named as the short side names in the long directory.
PLAYERS_SIDE_NAMED = ["Quorvelle.ex~", "Quorvelle.ex#", "Fonts.qx~", "Fonts.qx#", "English.qx~"]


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


def mapped_twice():
    """Fonts.qxf mapped through an update, and at the next one (the version
    set back to 1.0.0) its new file mapped too while the old one, under its
    old-file name, still is: the old-file name is freed by moving that one
    on, and the second update completes too."""
    fonts = "Games/Quorvelle/Fonts.qxf"
    first = dict(update_run(), changes=lambda args: dict(payload_written("Games/Quorvelle")(args),
                                                         **stepped_aside("Fonts.qxf")(args)))
    second = dict(update_run(), holds=[(fonts, "--map")], set_version="1.0.0",
                  changes=lambda args: dict(payload_written("Games/Quorvelle")(args), **{
                      fonts + ".qxold": read(os.path.join(args.payload, "Fonts.qxf")),
                      fonts + ".qxold1": read(os.path.join(args.installation, "Fonts.qxf"))}))
    return dict(name="Fonts.qxf mapped, and at the next update its new file too, the old one still mapped",
                registry=installed(), files=installation_files, hold=fonts, hold_mode="--map",
                runs=[first, second])


def rebuilt_mapped_twice():
    """The same through the fault test build, whose table rebuilds Fonts.qxf:
    the second rebuild takes the archive's place as the first did."""
    fonts = "Games/Quorvelle/Fonts.qxf"
    kept = {}

    def first_changes(args):
        changes = dict(fault_changes(args), **stepped_aside("Fonts.qxf")(args))
        check = changes[fonts]
        changes[fonts] = lambda path: (kept.update(rebuilt=read(path)), check(path))[1]
        return changes

    def second_changes(args):
        same = lambda path: [] if read(path) == kept.get("rebuilt") else [path + " is not the first rebuild"]
        return dict(fault_changes(args), **{fonts + ".qxold": same,
                                            fonts + ".qxold1": read(os.path.join(args.installation, "Fonts.qxf"))})

    run = dict(lines=PASSED + FAULT_LINES, boxes=[notice_box(UPDATED)], close=True, stays_open=True,
               version=VERSION_WRITTEN)
    return dict(name="the rebuilt Fonts.qxf mapped, and at the next update its new file too", faults=True,
                registry=installed(), files=installation_files, hold=fonts, hold_mode="--map",
                runs=[dict(run, changes=first_changes),
                      dict(run, changes=second_changes, holds=[(fonts, "--map")], set_version="1.0.0")])


def long_directory_run():
    """The game in a directory of 246 characters, files of the player's under
    the short side names, Quorvelle.exe and Fonts.qxf mapped: each new file
    and each old one that steps aside takes a short name that nothing has,
    and the player's files stay byte for byte."""
    at = lambda name: LONG_FOLDER + "/" + name
    files = lambda args: dict({at(name): read(os.path.join(args.installation, name))
                               for name in sorted(os.listdir(args.installation))},
                              **{at(name): b"the player's " + name.encode() for name in PLAYERS_SIDE_NAMED})
    run = update_run(BANNER + ["Destination is " + LONG_DIR, "Current Version: 1.0.0", FREE_SPACE_LINE],
                     folder=LONG_FOLDER)
    changes = lambda args: dict(payload_written(LONG_FOLDER)(args), **{
        at("Quorvelle.ex@"): read(os.path.join(args.installation, "Quorvelle.exe")),
        at("Fonts.qx@"): read(os.path.join(args.installation, "Fonts.qxf"))})
    return dict(run, name="a game directory of 246 characters, the player's files under the short side names, "
                          "Quorvelle.exe and Fonts.qxf mapped",
                registry=installed(directory=LONG_DIR), files=files, changes=changes,
                holds=[(at("Quorvelle.exe"), "--map"), (at("Fonts.qxf"), "--map")])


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
            mapped_twice(),
            rebuilt_mapped_twice(),
            long_directory_run(),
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
