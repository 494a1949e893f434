"""The update made by `qxupdate releases` from two releases of the game
(release_pair.py: 1.1.0 and 1.2.0, made at configure time with the build's
qxf), built as it ships and run over the old release: the game directory
then holds the new release entry for entry, with no patch file left, and
the build's checksum file checks out there. The same exe over the demo
installation of 1.0.0, and over a 1.1.0 whose Fonts.qxf has an entry that
the update keeps changed, stops with its box before the first write.

--release-pair names the directory with old/, new/ and update/ (what
`qxupdate releases` wrote); --qxf the host qxf.
"""

import os
import subprocess
import tomllib

from installer_facts import (BANNER, FAILED, FREE_SPACE_LINE, GAME_DIR, error_box, installation_files,
                             installed, notice_box, read, UPDATED)
import release_pair
import qxf_archive

LOGS = {"extract decoded": "Decompressing %s", "extract stored": "Copying %s", "delete": "Deleting %s",
        "queue patch": "Copying %s", "queue patch decoded": "Decompressing %s",
        "rebuild": "Rebuilding: %s"}


def release(args, which):
    return os.path.join(args.release_pair, which)


def description(args):
    with open(os.path.join(args.release_pair, "update", "update.toml"), "rb") as f:
        return tomllib.load(f)


def update_lines(args):
    """The lines that the update's table logs, entry by entry."""
    lines = []
    for entry in description(args)["entry"]:
        if entry["action"] in LOGS:
            lines.append(LOGS[entry["action"]] % entry["name"])
        if entry["action"] == "rebuild":
            lines.append("Rebuilding compleate.")
    return lines


def release_files(args, which="old", change=None):
    """A release as C:\\Games\\Quorvelle\\; `change` may alter a file's bytes."""
    files = {}
    for name in sorted(os.listdir(release(args, which))):
        data = read(os.path.join(release(args, which), name))
        files["Games/Quorvelle/" + name] = change(name, data) if change else data
    return files


def kept_entry_changed(args):
    """1.1.0 with one byte changed in the first entry of Fonts.qxf that the
    update keeps (one that 1.2.0 holds as it was)."""
    new = release_pair.archive_entries(read(os.path.join(release(args, "new"), "Fonts.qxf")))

    def change(name, data):
        if name != "Fonts.qxf":
            return data
        _, entries = qxf_archive.unpack(data)
        kept = next(e for e in entries
                    if new.get(qxf_archive.fold(e.name), (None, None))[1] == data[e.offset:e.offset + e.size]
                    and e.size > 0)
        at = kept.offset + kept.size // 2
        return data[:at] + bytes([data[at] ^ 0x5A]) + data[at + 1:]
    return release_files(args, change=change)


def new_release_changes(args):
    """The old release's files gone that 1.2.0 has not; each file of 1.2.0
    as it is there, an archive entry for entry."""
    old, new = release(args, "old"), release(args, "new")
    changes = {"Games/Quorvelle/" + name: None for name in os.listdir(old) if name not in os.listdir(new)}
    for name in os.listdir(new):
        expected = read(os.path.join(new, name))
        changes["Games/Quorvelle/" + name] = \
            lambda path, name=name, expected=expected: release_pair.file_differences(name, read(path), expected)
    return changes


def support_changes(args):
    """What new_release_changes checks, and the support command run on the
    game directory: `qxf check` of the build's checksum file."""
    changes = new_release_changes(args)
    sums = os.path.splitext(args.exe)[0] + ".sha256"
    check_credits = changes["Games/Quorvelle/Credits.txt"]

    def support(path):
        if not args.qxf:
            return check_credits(path) + ["no --qxf for the support command"]
        done = subprocess.run([args.qxf, "check", sums, "-C", os.path.dirname(path)], capture_output=True,
                              text=True)
        found = [] if done.returncode == 0 else ["qxf check %s: %s" % (sums, done.stdout + done.stderr)]
        return check_credits(path) + found
    changes["Games/Quorvelle/Credits.txt"] = support
    return changes


def passed(version):
    return BANNER + ["Destination is " + GAME_DIR, "Current Version: " + version, FREE_SPACE_LINE]


def update_run(name, changes):
    return dict(name=name, needs="release_pair", registry=installed(version="1.1.0"), files=release_files,
                changes=changes, lines=lambda args: passed("1.1.0") + update_lines(args),
                boxes=[notice_box(UPDATED)], close=True, stays_open=True,
                version={"type": 1, "size": 6, "data": "312e322e3000"})


def refused_run(name, version, files, box):
    # close: a run that goes on all the same ends at once rather than at the timeout.
    return dict(name=name, needs="release_pair", registry=installed(version=version), files=files,
                lines=passed(version), boxes=[error_box(box), error_box(FAILED)], close=True)


def pair_groups():
    """Group release_pair."""
    scenarios = [
        update_run("1.2.0 from two releases over 1.1.0", support_changes),
        refused_run("1.2.0 from two releases over the demo installation of 1.0.0", "1.0.0",
                    installation_files, "This update is for Quorvelle 1.1.0; the installed version is 1.0.0."),
        refused_run("1.2.0 from two releases over a 1.1.0 with a kept entry of Fonts.qxf changed", "1.1.0",
                    kept_entry_changed,
                    "Fonts.qxf is not the one of Quorvelle 1.1.0 that this update patches: "
                    "reinstall the game's files, then run the update again."),
    ]
    return {"release_pair": scenarios}
