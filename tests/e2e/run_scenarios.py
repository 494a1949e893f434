#!/usr/bin/env python3
"""Runs QuorvelleUpdate.exe under Wine, one scenario at a time, through the
robot, and checks what it showed (list lines, boxes, window), its exit code,
the game directory and the registry.

One Wine prefix serves a whole test run (--setup makes it afresh); each
scenario rewrites the registry keys and the game directory it needs. Without
a DISPLAY the runner starts Xvfb with one X screen per size that the
scenarios ask for. Every process it starts is ended by its id; Wine's own
processes are ended with `wineserver -k` on this prefix.

  run_scenarios.py --prefix DIR --setup
  run_scenarios.py --prefix DIR --exe QuorvelleUpdate.exe --robot robot.exe
                   --payload FILES_DIR --installation DIR --holder holdfile.exe
                   [--faults QuorvelleUpdateFaults.exe] GROUP...
  run_scenarios.py --prefix DIR --program test.exe   (a Windows test program; its exit code)
  run_scenarios.py --prefix DIR --teardown
  run_scenarios.py --list

The group test_build expects the test build of the installer as --exe, and
next_update the build of next_update/update.toml with its checksum file; the
groups full and killed, and part of hostile, the fault test build as
--faults (skipped without it).
--payload names the six files the installer carries, --installation the
demo installation of 1.0.0 (with its archives).

Exit code: 0 when every scenario passed, 1 when one failed, 77 when a group
cannot run here (the small drive needs root to mount).
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import tomllib

SKIP = 77

DIRECTPLAY_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\DirectPlay\Applications\Quorvelle"
PUBLISHER_KEY = r"HKEY_LOCAL_MACHINE\SOFTWARE\Tavistrand\Quorvelle"

CAPTION = "Quorvelle Update"
NOT_FOUND = ("Can't find the game Quorvelle on this system, You must have the game "
             "installed for this update to work correctly.")
NO_VERSION = "Can't find the version number for Quorvelle!"
ALREADY = "This update is already installed."
SHORT = "You need at least 37mb of free harddrive space for this update to install!"
UPDATED = "Quorvelle is now updated!\nTo Exit click on the X in the upper right corner."

# Bits that Windows adds to a window's style on its own.
WS_VISIBLE = 0x10000000
WS_DISABLED = 0x08000000
WS_CLIPSIBLINGS = 0x04000000
WS_EX_WINDOWEDGE = 0x100
WS_OVERLAPPEDWINDOW = 0xCF0000
WS_MAXIMIZE = 0x01000000
OWN_BITS = WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS
LIST_STYLE = 0x50201180

SW_SHOWNORMAL = 1
SW_SHOWMAXIMIZED = 3

# X screens of the Xvfb that the runner starts; a scenario names one by index.
SCREENS = [(1024, 768), (640, 480), (512, 384)]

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
SHIPPED_DESCRIPTION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources",
                                   "update.toml")
with open(SHIPPED_DESCRIPTION, "rb") as description:
    PAYLOAD_NAMES = [entry["name"] for entry in tomllib.load(description)["entry"]
                     if entry["action"] == "extract decoded"]
DECOMPRESSING = ["Decompressing " + name for name in PAYLOAD_NAMES]
PASSED = BANNER + ["Destination is " + GAME_DIR, "Current Version: 1.0.0", FREE_SPACE_LINE]

CANT_CREATE = "Can't create output file!\nThis program can't continue!"
FAILED = "There was a error copying the files. This update did not compleate."

# "1.1.0" and its terminator, as REG_SZ.
VERSION_WRITTEN = {"type": 1, "size": 6, "data": "312e312e3000"}

TEST_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "test_build")
DEMO_PAYLOAD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo", "payload")


def error_box(text, owner="MainWindow"):
    return {"caption": CAPTION, "text": text, "icon": "error", "owner": owner, "buttons": ["OK"]}


def notice_box(text):
    return {"caption": CAPTION, "text": text, "icon": "none", "owner": "MainWindow",
            "buttons": ["OK"]}


def read(path):
    with open(path, "rb") as f:
        return f.read()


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


def installation_files(args):
    """The demo installation of 1.0.0 as C:\\Games\\Quorvelle\\."""
    return {"Games/Quorvelle/" + name: read(os.path.join(args.installation, name))
            for name in sorted(os.listdir(args.installation))}


TEST_BUILD_LINES = ["Copying Notes.txt", "Deleting readme.txt", "Copying AM12PT.F",
                    "Copying ben12PT.f", "Rebuilding: Fonts.qxf", "Rebuilding compleate."]


def test_build_changes(args):
    """Notes.txt written as stored, readme.txt deleted, the two patch files
    written as stored and merged into Fonts.qxf."""
    patches = {"AM12PT.F": read(os.path.join(DEMO_PAYLOAD, "fonts", "am12pt.f")),
               "ben12PT.f": read(os.path.join(DEMO_PAYLOAD, "fonts", "ben12PT.f"))}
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


# The fault test build (--faults): the game's executable and English.qxf
# decoded, AM12PT.F and ben12PT.f queued and merged into Fonts.qxf, then the
# version; its free-space threshold is 16 KiB.
FAULT_DIR = "Games/Quorvelle"
FAULT_LINES = ["Decompressing Quorvelle.exe", "Decompressing English.qxf", "Copying AM12PT.F",
               "Copying ben12PT.f", "Rebuilding: Fonts.qxf", "Rebuilding compleate."]
KILLED = 137  # the exit code of the fault build's kill
OLD_VERSION, NEW_VERSION = "312e302e3000", "312e312e3000"  # REG_SZ data


def fault_patches():
    return {"AM12PT.F": read(os.path.join(DEMO_PAYLOAD, "fonts", "am12pt.f")),
            "ben12PT.f": read(os.path.join(DEMO_PAYLOAD, "fonts", "ben12PT.f"))}


def fault_new_files(args):
    """The files that the fault build writes whole, with their new bytes."""
    return dict({name: read(os.path.join(args.payload, name))
                 for name in ("Quorvelle.exe", "English.qxf")}, **fault_patches())


def fault_changes(args, folder=FAULT_DIR):
    """A completed run of the fault build, as `changes` of a run."""
    old = read(os.path.join(args.installation, "Fonts.qxf"))
    changes = {os.path.join(folder, name): data for name, data in fault_new_files(args).items()}
    changes[os.path.join(folder, "Fonts.qxf")] = \
        lambda path: check_rebuilt_fonts(path, old, fault_patches())
    return changes


def reset_installation(wine, args):
    """The demo installation of 1.0.0 alone in C:\\Games\\Quorvelle\\."""
    shutil.rmtree(os.path.join(drive_c(wine), "Games"), ignore_errors=True)
    game = os.path.join(drive_c(wine), FAULT_DIR)
    os.makedirs(game)
    for name in os.listdir(args.installation):
        shutil.copyfile(os.path.join(args.installation, name), os.path.join(game, name))
    return game


def read_trace(path):
    """The calls that the fault build counted, in order: [name, ...]."""
    calls = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            index, name = line.split()
            if int(index) != number:
                raise ValueError("call %s out of order at line %d" % (index, number))
            calls.append(name)
    return calls


def traced_run(wine, args, kill_at=None, close=True):
    """One run of the fault build from 1.0.0, its calls traced: (events, calls)."""
    trace = os.path.join(wine.prefix, "calls.txt")
    if os.path.exists(trace):
        os.unlink(trace)
    env = {"QV_CALL_TRACE": wine_path(trace)}
    if kill_at is not None:
        env["QV_KILL_AT"] = str(kill_at)
    events, code, other = run_robot(wine, args, close, SW_SHOWNORMAL, exe=args.faults, env=env,
                                    set_version="1.0.0")
    calls = read_trace(trace) if os.path.exists(trace) else []
    return events, code, other, calls


def call_phases(calls, lines):
    """The phase of each call (by its index from 0): "start" (probe, window,
    free space, the check of every target), "executable", "archive", "queue",
    "rebuild", "registry", "end" (the outcome box). An extraction begins with
    the search for its resource; the rebuild runs from its first line to its
    last; the registry write from its open to its close."""
    phases, phase = [], "start"
    resources = 0
    line = -1
    for name in calls:
        if name == "FindPayloadResource":
            resources += 1
            phase = {1: "executable", 2: "archive"}.get(resources, "queue")
        elif name == "ListAddString":
            line += 1
            if line < len(lines) and lines[line] == "Rebuilding: Fonts.qxf":
                phase = "rebuild"
        elif name == "RegistryOpenKey" and phase == "rebuild":
            phase = "registry"
        elif name == "ShowMessageBox" and phase == "registry":
            phase = "end"
        phases.append(phase)
    return phases


def pick_kill_points(calls, phases):
    """Kill points by call number (from 1): in each phase the calls where a
    file or the registry changes state, with the call after each replace, and
    a few points spread over the start, where nothing is written yet."""
    def in_phase(phase, name, nth=1):
        found = [i for i, (n, p) in enumerate(zip(calls, phases)) if p == phase and n == name]
        at = nth - 1 if nth > 0 else nth  # -1: the last
        return found[at] if -len(found) <= at < len(found) else None

    def after(index):
        return None if index is None else index + 1

    points = []
    start = [i for i, p in enumerate(phases) if p == "start"]
    points += [start[len(start) // 3], start[2 * len(start) // 3]]
    for phase in ("executable", "archive"):
        writes = [i for i, (n, p) in enumerate(zip(calls, phases)) if p == phase and n == "FileWrite"]
        points += [in_phase(phase, "FileOpen"), writes[0] if writes else None,
                   in_phase(phase, "FileReplace"), after(in_phase(phase, "FileReplace"))]
        if phase == "executable":
            points += [writes[len(writes) // 2] if writes else None, in_phase(phase, "FileFlush"),
                       in_phase(phase, "FileSync")]
    points += [in_phase("queue", "FileReplace"), in_phase("queue", "FileOpen", 2)]
    rebuild_writes = [i for i, (n, p) in enumerate(zip(calls, phases)) if p == "rebuild" and n == "FileWrite"]
    points += [in_phase("rebuild", "FileOpen", 2), rebuild_writes[0] if rebuild_writes else None,
               in_phase("rebuild", "FileSeek", -1), in_phase("rebuild", "FileSync"),
               in_phase("rebuild", "FileClose", -1),
               in_phase("rebuild", "FileReplace"), after(in_phase("rebuild", "FileReplace"))]
    points += [in_phase("registry", "RegistrySetValue"), in_phase("registry", "RegistryCloseKey"),
               in_phase("end", "ShowMessageBox")]
    return sorted({i + 1 for i in points if i is not None})


def killed_state(game, args, old, failures, label):
    """What a killed run left: each game file old or new ("old"/"new" by
    name), only the unfinished files a kill may leave beside them, and the
    version changed only once every file is new. Returns (states, leftovers)."""
    new = fault_new_files(args)
    patches = fault_patches()
    states = {}
    present = set(os.listdir(game))
    for name in sorted(set(old) | set(new)):
        path = os.path.join(game, name)
        data = read(path) if name in present else None
        if name == "Fonts.qxf":
            if data == old[name]:
                states[name] = "old"
            elif data is not None and not check_rebuilt_fonts(path, old[name], patches):
                states[name] = "new"
            else:
                failures.append("%s: Fonts.qxf neither the old archive nor the rebuilt one" % label)
        elif name in new:
            if data == new[name]:
                states[name] = "new"
            elif data == old.get(name):
                states[name] = "old"
            else:
                failures.append("%s: %s neither old nor new (%s)" % (
                    label, name, "absent" if data is None else "%d bytes" % len(data)))
        elif data != old[name]:
            failures.append("%s: %s changed" % (label, name))
    allowed = {name + ".qxnew" for name in new} | {"Fonts.tmp"}
    leftovers = sorted(present - set(old) - set(new))
    for name in leftovers:
        if name not in allowed:
            failures.append("%s: unexpected file %s" % (label, name))
    return states, leftovers


def version_after(events):
    values = [e for e in events if e.get("event") == "value" and e.get("when") == "after"]
    return values[0].get("data") if values else None


def run_kill_points(wine, args):
    """The fault build killed at chosen platform calls: after each kill every
    file is old or new and the version new only with every file; the next run
    completes the update. Prints each point with its call and phase."""
    failures = []
    wine.regedit(reg_file(installed()))
    counts = []
    for attempt in range(2):
        game = reset_installation(wine, args)
        events, code, other, calls = traced_run(wine, args)
        lines = [e["text"] for e in events if e.get("event") == "line"]
        exits = [e["code"] for e in events if e.get("event") == "exit"]
        if exits != [0] or lines[-len(FAULT_LINES):] != FAULT_LINES or not calls:
            return ["the counting run did not complete: exit %r, lines %r" % (exits, lines)] + other
        counts.append(calls)
    if counts[0] != counts[1]:
        first = next(i for i, (a, b) in enumerate(zip(*counts)) if a != b) if \
            len(counts[0]) == len(counts[1]) else min(len(c) for c in counts)
        return ["two runs made different calls (%d and %d; first difference at %d)"
                % (len(counts[0]), len(counts[1]), first + 1)]
    calls = counts[0]
    phases = call_phases(calls, lines)
    by_phase = {}
    for p in phases:
        by_phase[p] = by_phase.get(p, 0) + 1
    print("  counting run: %d platform calls, by phase %s" % (len(calls), by_phase))
    points = pick_kill_points(calls, phases)
    missing = {"executable", "archive", "queue", "rebuild", "registry"} - {phases[n - 1] for n in points}
    if missing or len(points) < 20:
        return ["kill points %r leave out %r" % (points, sorted(missing))]

    old = {name: read(os.path.join(args.installation, name)) for name in os.listdir(args.installation)}
    for n in points:
        label = "kill at call %d (%s, %s)" % (n, calls[n - 1], phases[n - 1])
        game = reset_installation(wine, args)
        events, code, other, killed_calls = traced_run(wine, args, kill_at=n, close=False)
        exits = [e["code"] for e in events if e.get("event") == "exit"]
        boxes = [e for e in events if e.get("event") == "box"]
        point_failures = []
        if exits != [KILLED] or boxes:
            point_failures.append("%s: exit %r, boxes %r" % (label, exits, boxes))
        if killed_calls != calls[:n]:
            point_failures.append("%s: the killed run's calls differ from the counting run's" % label)
        states, leftovers = killed_state(game, args, old, point_failures, label)
        version = version_after(events)
        all_new = bool(states) and all(s == "new" for s in states.values())
        if version not in (OLD_VERSION, NEW_VERSION) or (version == NEW_VERSION and not all_new):
            point_failures.append("%s: Version %r with files %r" % (label, version, states))
        kept = {name: read(os.path.join(game, name)) for name in leftovers if not name.endswith(".qxnew")}
        killed = "new: %s; left: %s; Version %s" % (
            ", ".join(sorted(name for name, s in states.items() if s == "new")) or "none",
            ", ".join(leftovers) or "nothing", "new" if version == NEW_VERSION else "old")

        # The next run, not killed, completes the update, or finds it done.
        if version == NEW_VERSION:
            events, code, other = run_robot(wine, args, False, SW_SHOWNORMAL, exe=args.faults)
            want_box = ALREADY
        else:
            events, code, other, _ = traced_run(wine, args)
            want_box = UPDATED
        boxes = [e.get("text") for e in events if e.get("event") == "box"]
        if boxes != [want_box]:
            point_failures.append("%s, next run: boxes %r" % (label, boxes))
        states, after_leftovers = killed_state(game, args, old, point_failures, label + ", next run")
        if any(s != "new" for s in states.values()) or version_after(events) != NEW_VERSION:
            point_failures.append("%s, next run: files %r, Version %r"
                                  % (label, states, version_after(events)))
        for name in after_leftovers:
            if name.endswith(".qxnew"):
                point_failures.append("%s, next run: %s left" % (label, name))
        for name, data in kept.items():
            if not os.path.exists(os.path.join(game, name)) or read(os.path.join(game, name)) != data:
                point_failures.append("%s, next run: %s, which it did not make, changed" % (label, name))
        print("  %s %s: %s" % ("FAIL" if point_failures else "ok  ", label, killed))
        sys.stdout.flush()
        failures += point_failures
    return failures


def make_archive(entries):
    """A .qxf archive of `entries` [(name, time, data)]: the table sorted by
    name, the names after it, then the data back to back."""
    entries = sorted(entries, key=lambda e: fold(e[0]))
    names = b"".join(e[0].encode("latin-1") + b"\0" for e in entries)
    header_size = 24 + 16 * len(entries) + len(names)
    table, name_at, data_at = b"", 24 + 16 * len(entries), header_size
    for name, when, data in entries:
        table += struct.pack("<4I", name_at, len(data), when, data_at)
        name_at += len(name) + 1
        data_at += len(data)
    return struct.pack("<4s5I", b"QXFs", 0x10001, data_at, len(entries), header_size, 24) + \
        table + names + b"".join(e[2] for e in entries)


def large_fonts(args):
    """The installation's Fonts.qxf with a 160 KiB entry more."""
    old = read(os.path.join(args.installation, "Fonts.qxf"))
    entries = [(name, when, old[offset:offset + size]) for name, size, when, offset in read_archive(old)[1]]
    return make_archive(entries + [("zz.f", 1, b"\x5a" * (160 * 1024))])


def pe_resource(exe, type_name, number):
    """Where resource `type_name`/`number` lies in the PE file `exe`: (offset
    of its data entry, offset of its bytes, size)."""
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", exe, pe + 6)[0], struct.unpack_from("<H", exe, pe + 20)[0]
    optional = pe + 24
    directories = optional + (96 if struct.unpack_from("<H", exe, optional)[0] == 0x10B else 112)
    resource_rva = struct.unpack_from("<I", exe, directories + 8 * 2)[0]
    table = optional + optional_size

    def offset(rva):
        for i in range(sections):
            virtual_size, address, raw_size, raw = struct.unpack_from("<4I", exe, table + 40 * i + 8)
            if address <= rva < address + max(virtual_size, raw_size):
                return raw + rva - address
        raise ValueError("RVA %#x in no section" % rva)

    base = offset(resource_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", exe, directory + 12)
        for i in range(named + ids):
            key, target = struct.unpack_from("<II", exe, directory + 16 + 8 * i)
            if key & 0x80000000:
                at = base + (key & 0x7FFFFFFF)
                length = struct.unpack_from("<H", exe, at)[0]
                key = exe[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield key, target

    for key, target in entries(base):
        if key == type_name:
            for key2, target2 in entries(base + (target & 0x7FFFFFFF)):
                if key2 == number:
                    for _, target3 in entries(base + (target2 & 0x7FFFFFFF)):
                        rva, size = struct.unpack_from("<II", exe, base + target3)
                        return base + target3, offset(rva), size
    raise ValueError("no resource %s %d" % (type_name, number))


def damaged_resource(how, number=103):
    """A change to the installer's bytes that damages payload resource
    `number`: "stream" flips a byte in the middle of its token stream, "tag"
    one of its tag, "short" gives it half its size in the resource directory."""
    def change(exe):
        exe = bytearray(exe)
        entry, at, size = pe_resource(bytes(exe), "QXDATA", number)
        if how == "stream":
            exe[at + 32 + (size - 32) // 2] ^= 0x5A
        elif how == "tag":
            exe[at + 3] ^= 0x20
        else:
            struct.pack_into("<I", exe, entry + 4, size // 2)
        return bytes(exe)
    return change


def full_run(name, free, lines, boxes, fonts=None, exit=0, changes=None):
    """The fault build on a 1 MiB drive Q: that holds the demo installation
    and `free` bytes of room."""
    def files(args):
        found = {name: read(os.path.join(args.installation, name)) for name in os.listdir(args.installation)}
        if fonts:
            found["Fonts.qxf"] = fonts(args)
        return found
    return dict(name=name, faults=True, drive=1024 * 1024, free=free, registry=installed(directory="Q:\\"),
                files=files, lines=BANNER + ["Destination is Q:\\", "Current Version: 1.0.0", FREE_SPACE_LINE] + lines,
                boxes=boxes, exit=exit, changes=changes or {})


def damaged_run(how, box):
    """The shipped installer with resource 103 damaged: Quorvelle.exe is
    written, Fonts.qxf stops the run with a box naming it and stays old."""
    lines = PASSED + DECOMPRESSING[:1] + ([] if how == "tag" else DECOMPRESSING[1:2])
    return dict(name="payload resource of Fonts.qxf: " + {"stream": "a byte of its stream changed",
                                                         "tag": "a byte of its tag changed",
                                                         "short": "cut to half its size"}[how],
                exe_change=damaged_resource(how), registry=installed(), files=installation_files,
                lines=lines, boxes=[error_box(box), error_box(FAILED)],
                changes=lambda args: {"Games/Quorvelle/Quorvelle.exe": read(os.path.join(args.payload,
                                                                                          "Quorvelle.exe"))})


def damaged_fonts_run(name, damage, code, box):
    """The fault build with a damaged Fonts.qxf: the check before the first
    write opens it as the rebuild would and ends with the rebuild's fatal exit;
    nothing written, the archive kept, no temporary."""
    def files(args):
        found = installation_files(args)
        found["Games/Quorvelle/Fonts.qxf"] = damage(found["Games/Quorvelle/Fonts.qxf"])
        return found
    return dict(name=name, faults=True, registry=installed(), files=files,
                lines=PASSED, boxes=[error_box(box, owner="none")], exit=code)


# Programs that hold a game file without stopping its replace (sharing it for
# deletion, or keeping a view of it mapped); a key that can be read but not
# written; free space asked where the files go; a game directory that leaves
# no room for ".qxnew"; names from the registry that must not stand for the
# game. Each run ends with every file and "Version" new, or both old.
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


def holder_scenarios(short_drive):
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
            dict(name="free space of \\\\?\\Q:\\, not of the current drive", drive=short_drive,
                 registry=installed(directory="\\\\?\\Q:\\"), files={"Quorvelle.exe": b"MZ"},
                 lines=BANNER + ["Destination is \\\\?\\Q:\\", "Current Version: 1.0.0"], boxes=[error_box(SHORT)]),
            dict(name="free space of a game directory linked to another volume", drive=short_drive,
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


def scenarios():
    short_drive = 37 * 1024 * 1024            # one page of it taken by the game file
    exact_drive = short_drive + 4096          # leaves exactly 38,797,312 bytes free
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
        ],
        "free_space": [
            dict(name="free space one page short", drive=short_drive,
                 registry=installed(directory="Q:\\"), files={"Quorvelle.exe": b"MZ"},
                 lines=BANNER + ["Destination is Q:\\", "Current Version: 1.0.0"],
                 boxes=[error_box(SHORT)]),
            dict(name="free space exactly 37 MiB", drive=exact_drive,
                 registry=installed(directory="Q:\\"), files={"Quorvelle.exe": b"MZ"},
                 **update_run(BANNER + ["Destination is Q:\\", "Current Version: 1.0.0",
                                        "Free Space: 37888k"], folder="")),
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
        # game holds it; a read-only file in the middle of the table.
        "blocked": [
            blocked_run("Italian.qxf held open without sharing", hold="Games/Quorvelle/Italian.qxf"),
            blocked_run("German.qxf read-only", readonly="Games/Quorvelle/German.qxf"),
            blocked_run("Quorvelle.exe held open without sharing", hold="Games/Quorvelle/Quorvelle.exe"),
        ],
        # The fault test build on a small drive whose free space passes its
        # 16 KiB test but cannot hold the update: the executable's new copy
        # does not fit (at its first write, or at its flush), or the rebuilt
        # Fonts.qxf does not.
        "full": [
            full_run("no room for the executable's first write", 40 * 1024,
                     ["Decompressing Quorvelle.exe"], [error_box("Write Error with Quorvelle.exe!"),
                                                      error_box(FAILED)]),
            full_run("no room for the executable's last bytes", 80 * 1024,
                     ["Decompressing Quorvelle.exe"], [error_box("Flush Error with Quorvelle.exe!"),
                                                      error_box(FAILED)]),
            full_run("no room for the rebuilt archive", 120 * 1024, FAULT_LINES[:5],
                     [error_box("Write Error with Q:\\Fonts.tmp!\n", owner="none")],
                     fonts=large_fonts, exit=13,
                     changes=lambda args: {name: data for name, data in fault_new_files(args).items()}),
        ],
        # Damaged input: a payload resource of the built installer (the second,
        # Fonts.qxf), and the archive that the fault build rebuilds.
        "hostile": [
            damaged_run("stream", "Checksum Error with Fonts.qxf!"),
            damaged_run("tag", "Fonts.qxf is not a valid update resource!"),
            damaged_run("short", "Decompress Error with Fonts.qxf!"),
            damaged_fonts_run("Fonts.qxf with a bad magic", lambda old: b"QXFz" + old[4:], 16,
                              "C:\\Games\\Quorvelle\\Fonts.qxf is not a valid QXF file!\n"),
            damaged_fonts_run("Fonts.qxf cut inside its header block", lambda old: old[:60], 15,
                              "Read Error with C:\\Games\\Quorvelle\\Fonts.qxf!\n"),
        ],
        # The fault test build killed at chosen platform calls, each kill
        # followed by a run that completes the update.
        "killed": [
            dict(name="killed at chosen platform calls, then run again", faults=True,
                 custom=run_kill_points),
        ],
        # The test build's table: stored extract, view, delete, two queued
        # patches and a rebuild, an entry of no action, then either an entry
        # that selects no group (from below 1.0.5) or a missing resource.
        **holder_scenarios(short_drive),
        "test_build": [
            test_build_run("1.0.0", boxes=[error_box("Invalid Process Action!"),
                                           notice_box(UPDATED)],
                           close=True, stays_open=True),
            test_build_run("1.0.7", boxes=[error_box("Can't alloc Resource!\n"),
                                           error_box(FAILED)]),
        ],
        "next_update": next_update_scenarios(),
    }


# The next update (QuorvelleUpdateNext.exe, from next_update/update.toml):
# 1.2.0 over an installed 1.1.0. A seventh file, the old readme deleted, a new
# am12pt.f queued and merged into Fonts.qxf, the version; then the checksum
# file that its build wrote checks out in the game directory.
NEXT_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "next_update")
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


def fold(name):
    """Entry names compare with A to Z folded, every other byte as it is."""
    return bytes(c + 32 if 65 <= c <= 90 else c for c in name.encode("latin-1"))


def read_archive(data):
    """The header and entries of a .qxf archive: (header, [(name, size, time, offset)])."""
    magic, version, total, count, header_size, table = struct.unpack_from("<4s5I", data, 0)
    entries = []
    for i in range(count):
        name_at, size, when, offset = struct.unpack_from("<4I", data, table + 16 * i)
        name = data[name_at:data.index(b"\0", name_at)].decode("latin-1")
        entries.append((name, size, when, offset))
    return dict(magic=magic, version=version, total=total, count=count,
                header_size=header_size, table=table), entries


def check_rebuilt_fonts(path, old, patches):
    """The rebuilt Fonts.qxf against the old archive's bytes `old`: the old
    entries that no patch replaced, with their data and times, and each patch
    file under its own name, with its data and the time of the file that the
    run wrote; the table sorted, the data back to back, spare slots zero."""
    data = read(path)
    header, entries = read_archive(data)
    failures = []
    if (header["magic"], header["version"], header["table"]) != (b"QXFs", 0x10001, 24):
        failures.append("Fonts.qxf header %r" % header)
    if header["total"] != len(data):
        failures.append("Fonts.qxf totalSize %d, length %d" % (header["total"], len(data)))
    replaced = {fold(name) for name in patches}
    want = {name: (size, when, old[offset:offset + size])
            for name, size, when, offset in read_archive(old)[1] if fold(name) not in replaced}
    for name, contents in patches.items():
        mtime = int(os.stat(os.path.join(os.path.dirname(path), name)).st_mtime)
        want[name] = (len(contents), mtime, contents)
    got = {name: (size, when, data[offset:offset + size]) for name, size, when, offset in entries}
    if got != want:
        failures.append("Fonts.qxf entries %r, expected %r" % (got, want))
    if [fold(e[0]) for e in entries] != sorted(fold(e[0]) for e in entries):
        failures.append("Fonts.qxf table not sorted: %r" % [e[0] for e in entries])
    at = header["header_size"]
    for offset, size in sorted((offset, size) for _, size, _, offset in entries):
        if offset != at:
            failures.append("Fonts.qxf data not back to back from the header: %r" % entries)
            break
        at += size
    pool = min((struct.unpack_from("<I", data, 24 + 16 * i)[0] for i in range(len(entries))),
               default=header["header_size"])
    if any(data[24 + 16 * len(entries):pool]):
        failures.append("Fonts.qxf spare slots not zero")
    return failures


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def reg_text(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Dword(int):
    """A REG_DWORD value."""


class Binary(bytes):
    """Registry data stored exactly as given, as REG_BINARY: no terminator is
    added. (Wine's regedit ends REG_SZ data given as hex(1) with one.)"""


def reg_file(registry):
    """REGEDIT4 text that removes both keys of the game and writes `registry`.
    Text values are REG_SZ; bytes values are REG_SZ data as given (hex(1));
    Binary values are REG_BINARY (hex)."""
    out = ["REGEDIT4", "", "[-%s]" % DIRECTPLAY_KEY, "[-%s]" % PUBLISHER_KEY.rsplit("\\", 1)[0], ""]
    for key, values in registry.items():
        out.append("[%s]" % key)
        for name, value in values.items():
            if isinstance(value, Dword):
                out.append("%s=dword:%08x" % (reg_text(name), value))
            elif isinstance(value, bytes):
                kind = "hex" if isinstance(value, Binary) else "hex(1)"
                out.append("%s=%s:%s" % (reg_text(name), kind, ",".join("%02x" % b for b in value)))
            else:
                out.append("%s=%s" % (reg_text(name), reg_text(value)))
        out.append("")
    return "\r\n".join(out) + "\r\n"


def digest(data):
    return hashlib.sha256(data).hexdigest()


def snapshot(root, sub=""):
    """Every entry below `root`/`sub`, by its path from `root`: "dir" or the
    digest of its bytes."""
    found = {}
    for directory, dirs, files in os.walk(os.path.join(root, sub)):
        for name in dirs:
            found[os.path.relpath(os.path.join(directory, name), root)] = "dir"
        for name in files:
            path = os.path.join(directory, name)
            found[os.path.relpath(path, root)] = digest(read(path))
    return found


class Wine:
    """One prefix, its wineserver and, without a DISPLAY, an Xvfb."""

    def __init__(self, prefix):
        self.prefix = os.path.abspath(prefix)
        self.xvfb = None
        self.display = os.environ.get("DISPLAY")
        self.own_display = None
        self.screen = None
        self.server_up = False

    def env(self):
        env = dict(os.environ)
        env["WINEPREFIX"] = self.prefix
        env["WINEDEBUG"] = "-all"
        env["WINEDLLOVERRIDES"] = "mscoree,mshtml="  # no Mono or Gecko prompts
        if self.display:
            env["DISPLAY"] = self.display
        return env

    def run(self, args, timeout=120, **kwargs):
        return subprocess.run(["wine"] + args, env=self.env(), stdin=subprocess.DEVNULL,
                              timeout=timeout, **kwargs)

    def create_prefix(self):
        self.stop_server()
        shutil.rmtree(self.prefix, ignore_errors=True)
        os.makedirs(os.path.dirname(self.prefix), exist_ok=True)
        subprocess.run(["wineboot", "-i"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=300)
        # Without a window manager, windows that Wine leaves to one wait two
        # seconds for it at every hide; the test display has none.
        self.regedit("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"
                     "\"Managed\"=\"N\"\r\n")
        self.stop_server()

    def start_display(self, screen):
        """Xvfb with every size of SCREENS, unless a DISPLAY was given."""
        if os.environ.get("DISPLAY"):
            return
        if self.xvfb is None:
            read_end, write_end = os.pipe()
            args = ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp"]
            for i, (w, h) in enumerate(SCREENS):
                args += ["-screen", str(i), "%dx%dx24" % (w, h)]
            self.xvfb = subprocess.Popen(args, pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            number = b""
            with os.fdopen(read_end, "rb") as f:
                number = f.readline().strip()
            if not number:
                raise RuntimeError("Xvfb did not start")
            self.own_display = ":" + number.decode()
        if self.screen != screen:
            # The desktop keeps the screen size it started with: a new size
            # needs a new wineserver.
            self.stop_server()
            self.display = "%s.%d" % (self.own_display, screen)
            self.screen = screen

    def start_server(self):
        """A persistent wineserver with no pipes of ours, so that no output
        stays open behind it."""
        if not self.server_up:
            subprocess.run(["wineserver", "-p"], env=self.env(), stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            self.server_up = True

    def stop_server(self):
        subprocess.run(["wineserver", "-k"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.server_up = False

    def close(self):
        self.stop_server()
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
            self.xvfb = None

    def regedit(self, text, encoding="ascii"):
        """Imports `text`: REGEDIT4 in ASCII, or regedit's Unicode form in "utf-16"."""
        with tempfile.NamedTemporaryFile("w", suffix=".reg", dir=self.prefix, delete=False,
                                         encoding=encoding, newline="") as f:
            f.write(text)
        try:
            self.run(["regedit", "/S", wine_path(f.name)], check=True,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.unlink(f.name)


def wide_reg_file(registry):
    """Registry text in the Unicode form of regedit: text values as UTF-16."""
    out = ["Windows Registry Editor Version 5.00", ""]
    for key, values in registry.items():
        out.append("[%s]" % key)
        out += ["%s=%s" % (reg_text(name), reg_text(value)) for name, value in values.items()]
        out.append("")
    return "\r\n".join(out) + "\r\n"


def drive_c(wine):
    return os.path.join(wine.prefix, "drive_c")


def match_line(expected, actual):
    if isinstance(expected, re.Pattern):
        return expected.fullmatch(actual) is not None
    return expected == actual


def check_window(window, screen, show, failures):
    """Class, title, size and the centred position (or the show state the
    program was started with); the list's style, id and extent; Windows' own
    style bits masked."""
    if window is None:
        failures.append("no main window reported")
        return
    want = {"class": "UpdateEXE", "title": "KVT Update Utility"}
    for field, value in want.items():
        if window.get(field) != value:
            failures.append("window %s %r, expected %r" % (field, window.get(field), value))
    width, height = window["screen_width"], window["screen_height"]
    style = window["style"]
    if show == SW_SHOWMAXIMIZED:
        if not style & WS_MAXIMIZE:
            failures.append("window not maximized, style %#x" % style)
        style &= ~WS_MAXIMIZE
    elif not os.environ.get("DISPLAY") and (width, height) != SCREENS[screen]:
        failures.append("screen %dx%d, expected %dx%d" % ((width, height) + SCREENS[screen]))
    else:
        x, y = max((width - 560) // 2, 0), max((height - 400) // 2, 0)
        if (window["x"], window["y"]) != (x, y):
            failures.append("window at (%d, %d), expected (%d, %d) on %dx%d"
                            % (window["x"], window["y"], x, y, width, height))
        # A window larger than the screen is cut to it by the system.
        if width >= 560 and height >= 400 and (window["width"], window["height"]) != (560, 400):
            failures.append("window %dx%d, expected 560x400" % (window["width"], window["height"]))
    if style & ~OWN_BITS != WS_OVERLAPPEDWINDOW:
        failures.append("window style %#x, expected %#x" % (window["style"], WS_OVERLAPPEDWINDOW))
    if window["ex_style"] & ~WS_EX_WINDOWEDGE:
        failures.append("window ex style %#x, expected none" % window["ex_style"])
    if not window.get("visible"):
        failures.append("window not visible")
    listbox = window.get("list")
    if listbox is None:
        failures.append("no list in the window")
        return
    if listbox["class"].lower() != "listbox":
        failures.append("list class %r" % listbox["class"])
    if listbox["id"] != 101:
        failures.append("list id %d, expected 101" % listbox["id"])
    if listbox["style"] & ~OWN_BITS != LIST_STYLE & ~OWN_BITS or not listbox["style"] & WS_VISIBLE:
        failures.append("list style %#x, expected %#x" % (listbox["style"], LIST_STYLE))
    if listbox["ex_style"] & ~WS_EX_WINDOWEDGE:
        failures.append("list ex style %#x, expected none" % listbox["ex_style"])
    extent = (listbox["x"], listbox["y"], listbox["width"], listbox["height"])
    if extent != (0, 0, window["client_width"], window["client_height"]):
        failures.append("list at %r, expected the client area (0, 0, %d, %d)"
                        % (extent, window["client_width"], window["client_height"]))


def mount_drive(wine, size):
    """A tmpfs of `size` bytes as drive Q: of the prefix; None when it cannot be mounted."""
    if os.geteuid() != 0:
        return None
    mount_point = tempfile.mkdtemp(prefix="drive-q-", dir=os.path.dirname(wine.prefix))
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", mount_point],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        os.rmdir(mount_point)
        return None
    link = os.path.join(wine.prefix, "dosdevices", "q:")
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(mount_point, link)
    return mount_point


def unmount_drive(wine, mount_point):
    link = os.path.join(wine.prefix, "dosdevices", "q:")
    if os.path.lexists(link):
        os.unlink(link)
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if subprocess.run(["umount", mount_point], **quiet).returncode != 0:
        wine.stop_server()  # a Wine process that still uses the drive
        if subprocess.run(["umount", mount_point], **quiet).returncode != 0:
            subprocess.run(["umount", "-l", mount_point], **quiet)
    os.rmdir(mount_point)


def run_robot(wine, args, close, show, cwd=None, notepad=False, timeout=60, exe=None, env=None,
              set_version=None):
    """Runs the robot; returns its events, its exit code and its other output.
    `exe` replaces --exe, `env` adds to the environment, `set_version` is
    written to "Version" before the start."""
    with tempfile.TemporaryFile("w+", encoding="utf-8") as out:
        robot_args = [wine_path(args.robot), "--timeout", str(timeout - 15), "--show", str(show),
                      "--value", PUBLISHER_KEY.split("\\", 1)[1], "Version"]
        if set_version is not None:
            robot_args += ["--set-value", set_version]
        if cwd:
            robot_args += ["--cwd", cwd]
        if close:
            robot_args.append("--close-when-idle")
        if notepad:
            robot_args.append("--close-notepad")
        robot_args.append(wine_path(exe or args.exe))
        process = subprocess.Popen(["wine"] + robot_args, env=dict(wine.env(), **(env or {})),
                                   stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.STDOUT)
        try:
            code = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            code = None
        out.seek(0)
        events, other = [], []
        for line in out:
            line = line.strip()
            if not line:
                continue
            try:
                events.append(json.loads(line))
            except ValueError:
                other.append(line)
        return events, code, other


class Holder:
    """holdfile.exe holding one file of the game (without sharing, or in the
    way `mode` names) or a registry key, from before the installer starts
    until it has ended."""

    def __init__(self, wine, args, path, mode=None):
        self.wine = wine
        self.work = tempfile.mkdtemp(prefix="hold-", dir=os.path.dirname(wine.prefix))
        self.marker = os.path.join(self.work, "held")
        self.release = os.path.join(self.work, "release")
        self.process = subprocess.Popen(
            ["wine", wine_path(args.holder)] + ([mode] if mode else []) +
            [path, wine_path(self.marker), wine_path(self.release)],
            env=wine.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not os.path.exists(self.marker) and self.process.poll() is None \
                and time.monotonic() < deadline:
            time.sleep(0.05)
        self.holding = os.path.exists(self.marker)

    def close(self):
        with open(self.release, "w"):
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def expected_after(args, before, run, sub):
    """The snapshot that the run should leave, and the checks of files whose
    bytes the run makes (a rebuilt archive)."""
    changes = run.get("changes", {})
    if callable(changes):
        changes = changes(args)
    after, checks = dict(before), {}
    for name, change in changes.items():
        if change is None:
            after.pop(name, None)
        elif callable(change):
            after[name] = "checked"
            checks[name] = change
        else:
            after[name] = digest(change)
        parent = os.path.dirname(name)
        while parent and parent != sub:
            after.setdefault(parent, "dir")
            parent = os.path.dirname(parent)
    return after, checks


def check_run(wine, args, scenario, run, root, sub, failures):
    """One start of the installer in the state that the scenario or the run
    before it left, and everything that it showed and changed."""
    screen = scenario.get("screen", 0)
    before = snapshot(root, sub)
    want_after, checks = expected_after(args, before, run, sub)
    events, code, other = run_robot(wine, args, run.get("close", False),
                                    scenario.get("show", SW_SHOWNORMAL), scenario.get("cwd"),
                                    notepad="notepad" in run, exe=scenario_exe(args, scenario))
    after = snapshot(root, sub)
    for name, check in checks.items():
        if name in after:
            after[name] = "checked"
            failures.extend(check(os.path.join(root, name)))

    if code is None:
        failures.append("the robot did not finish")
    elif code != 0:
        failures.append("robot exit code %d" % code)
    kinds = [e.get("event") for e in events]
    if "timeout" in kinds:
        failures.append("the installer did not end in time")

    lines = [e["text"] for e in events if e.get("event") == "line"]
    expected = run["lines"]
    if len(lines) != len(expected) or not all(match_line(e, a) for e, a in zip(expected, lines)):
        failures.append("lines %r, expected %r" % (lines, [getattr(e, "pattern", e) for e in expected]))

    boxes = [{k: e.get(k) for k in ("caption", "text", "icon", "owner", "buttons")}
             for e in events if e.get("event") == "box"]
    if boxes != run["boxes"]:
        failures.append("boxes %r, expected %r" % (boxes, run["boxes"]))
    for e in events:
        if e.get("event") == "box" and e.get("owner") == "MainWindow" and not e.get("owner_disabled"):
            failures.append("MainWindow took input while its box was up")

    # Notepad of the system directory, showing the file, while the installer
    # waits for it without answering; closed before any box of the run.
    notepads = [e for e in events if e.get("event") == "notepad"]
    titles = run.get("notepad", [])
    if len(notepads) != len(titles) or not all(re.fullmatch(t, e["title"])
                                               for t, e in zip(titles, notepads)):
        failures.append("notepad windows %r, expected titles %r" % (notepads, titles))
    for e in notepads:
        if e["program"].lower() != (e["system_directory"] + "\\notepad.exe").lower():
            failures.append("notepad started from %r, not the system directory" % e["program"])
        if e["list_answered"]:
            failures.append("the installer answered messages while Notepad was open")
    if notepads and "box" in kinds and kinds.index("notepad") > kinds.index("box"):
        failures.append("a box came before Notepad was closed")

    # A failed test ends the process when its box is dismissed; after the
    # success box the window stays open, pumping messages, until it is closed.
    if run.get("stays_open"):
        last_box = max((i for i, kind in enumerate(kinds) if kind == "box"), default=-1)
        if "idle" not in kinds[last_box + 1:] or "close" not in kinds[kinds.index("idle"):-1]:
            failures.append("the window did not stay open after the box until it was closed")
    elif "idle" in kinds:
        failures.append("the process lived on after its box")

    exits = [e["code"] for e in events if e.get("event") == "exit"]
    if exits != [run.get("exit", 0)]:
        failures.append("exit %r, expected %r" % (exits, run.get("exit", 0)))

    windows = [e for e in events if e.get("event") == "window"]
    if scenario.get("check_window", True):
        check_window(windows[0] if windows else None, screen, scenario.get("show", SW_SHOWNORMAL),
                     failures)

    if after != want_after:
        changed = sorted(k for k in set(after) | set(want_after) if after.get(k) != want_after.get(k))
        failures.append("game files %r differ from what was expected: %r, expected %r"
                        % (changed, {k: after.get(k) for k in changed},
                           {k: want_after.get(k) for k in changed}))

    # "Version" as a 32-bit program reads it back: the value the run writes,
    # or the one it found.
    values = {e.get("when"): {k: v for k, v in e.items() if k not in ("event", "when")}
              for e in events if e.get("event") == "value"}
    want_value = run.get("version", values.get("before"))
    if values.get("after") != want_value:
        failures.append("Version %r, expected %r" % (values.get("after"), want_value))

    if failures:
        failures.append("robot output:\n    " + "\n    ".join(
            [json.dumps(e) for e in events] + other))


def scenario_exe(args, scenario):
    """The program a scenario runs: the shipped one, the fault test build, or
    a copy of the shipped one that the scenario changed."""
    if "exe_change" in scenario:
        return os.path.join(os.path.dirname(args.prefix), "changed-" + os.path.basename(args.exe))
    return args.faults if scenario.get("faults") else args.exe


def fill_drive(mount_point, free):
    """Takes all but `free` bytes of the small drive with a file of its own."""
    stat = os.statvfs(mount_point)
    spare = stat.f_bavail * stat.f_frsize - free
    if spare > 0:
        with open(os.path.join(mount_point, "filler.bin"), "wb") as f:
            f.write(b"\xee" * spare)


def run_scenario(wine, args, scenario):
    """The failures found (none when it passed), and why it was skipped, if it was."""
    failures = []
    if scenario.get("faults") and not args.faults:
        return None, "needs the fault test build (--faults)"
    if "custom" in scenario:
        wine.start_display(0)
        wine.start_server()
        return scenario["custom"](wine, args), None
    screen = scenario.get("screen", 0)

    if screen != 0 and os.environ.get("DISPLAY"):
        return None, "needs the runner's own Xvfb for its screen size (unset DISPLAY)"
    mount_point = None
    if "drive" in scenario:
        mount_point = mount_drive(wine, scenario["drive"])
        if mount_point is None:
            return None, "needs root to mount a small drive"
    wine.start_display(screen)
    wine.start_server()
    holder = None
    try:
        root = mount_point or drive_c(wine)
        shutil.rmtree(os.path.join(drive_c(wine), "Games"), ignore_errors=True)
        if scenario.get("link_game_dir"):
            os.makedirs(os.path.join(drive_c(wine), "Games"))
            os.symlink(mount_point, os.path.join(drive_c(wine), "Games", "Quorvelle"))
        files = scenario["files"]
        for name, data in (files(args) if callable(files) else files).items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        for name, value in scenario.get("dos_attributes", {}).items():
            os.setxattr(os.path.join(root, name), "user.DOSATTRIB", value)  # where Wine keeps them
        if "free" in scenario:
            fill_drive(mount_point, scenario["free"])
        if "exe_change" in scenario:
            with open(scenario_exe(args, scenario), "wb") as f:
                f.write(scenario["exe_change"](read(args.exe)))
        if "readonly" in scenario:
            # Wine reports a file that nobody may write as FILE_ATTRIBUTE_READONLY.
            os.chmod(os.path.join(root, scenario["readonly"]), 0o444)
        wine.regedit(reg_file(scenario["registry"]))
        if "wide_registry" in scenario:
            wine.regedit(wide_reg_file(scenario["wide_registry"]), encoding="utf-16")
        if "hold" in scenario or "hold_key" in scenario:
            what = "C:\\" + scenario["hold"].replace("/", "\\") if "hold" in scenario else scenario["hold_key"]
            mode = scenario.get("hold_mode") if "hold" in scenario else "--read-only-key"
            holder = Holder(wine, args, what, mode)
            if not holder.holding:
                failures.append("holdfile.exe did not take hold of " + what)
                return failures, None
        # The game's folder on drive C:, the whole of the small drive.
        sub = "" if mount_point else "Games"
        for run in scenario.get("runs", [scenario]):
            check_run(wine, args, scenario, run, root, sub, failures)
            if failures:
                break
    finally:
        if holder:
            holder.close()
        if mount_point:
            unmount_drive(wine, mount_point)
    return failures, None


def run_groups(args, groups):
    table = scenarios()
    wine = Wine(args.prefix)
    if not os.path.isdir(os.path.join(wine.prefix, "drive_c")):
        wine.create_prefix()
    failed = skipped = passed = 0
    try:
        for group in groups:
            for scenario in table[group]:
                start = time.monotonic()
                failures, skip = run_scenario(wine, args, scenario)
                seconds = time.monotonic() - start
                if skip:
                    skipped += 1
                    print("SKIP %s: %s" % (scenario["name"], skip))
                elif failures:
                    failed += 1
                    print("FAIL %s (%.1f s)" % (scenario["name"], seconds))
                    for failure in failures:
                        print("  " + failure)
                else:
                    passed += 1
                    print("PASS %s (%.1f s)" % (scenario["name"], seconds))
                sys.stdout.flush()
    finally:
        wine.close()
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    if failed:
        return 1
    return SKIP if skipped and not passed else 0


def run_program(args):
    """A Windows test program under Wine, on the test display, with an empty
    drive R: as its one argument; its exit code."""
    wine = Wine(args.prefix)
    if not os.path.isdir(os.path.join(wine.prefix, "drive_c")):
        wine.create_prefix()
    work = tempfile.mkdtemp(prefix="drive-r-", dir=os.path.dirname(wine.prefix))
    link = os.path.join(wine.prefix, "dosdevices", "r:")
    try:
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(work, link)
        wine.start_display(0)
        wine.start_server()
        extra = [wine_path(path) for path in args.program_path or []]
        return wine.run([wine_path(args.program), "R:"] + extra, timeout=120).returncode
    finally:
        wine.close()
        if os.path.lexists(link):
            os.unlink(link)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--prefix", help="the Wine prefix of this test run")
    parser.add_argument("--exe", help="QuorvelleUpdate.exe")
    parser.add_argument("--robot", help="robot.exe")
    parser.add_argument("--payload", help="the directory of the six files that the installer carries")
    parser.add_argument("--installation", help="the demo installation of 1.0.0")
    parser.add_argument("--holder", help="holdfile.exe")
    parser.add_argument("--faults", help="the fault test build, QuorvelleUpdateFaults.exe")
    parser.add_argument("--program", help="a Windows test program to run instead")
    parser.add_argument("--program-path", action="append",
                        help="a host path handed to the program after R:, as a Windows path")
    parser.add_argument("--setup", action="store_true", help="make the prefix afresh")
    parser.add_argument("--teardown", action="store_true", help="end the prefix's Wine processes")
    parser.add_argument("--list", action="store_true", help="list the groups and scenarios")
    parser.add_argument("groups", nargs="*", help="groups to run (default: all)")
    args = parser.parse_args()

    table = scenarios()
    if args.list:
        for group, items in table.items():
            print(group + ": " + ", ".join(s["name"] for s in items))
        return 0
    if not args.prefix:
        parser.error("--prefix is required")
    if args.setup:
        Wine(args.prefix).create_prefix()
        return 0
    if args.teardown:
        Wine(args.prefix).stop_server()
        return 0
    if args.program:
        return run_program(args)
    if not all((args.exe, args.robot, args.payload, args.installation, args.holder)):
        parser.error("--exe, --robot, --payload, --installation and --holder are required")
    unknown = [g for g in args.groups if g not in table]
    if unknown:
        parser.error("unknown group: " + ", ".join(unknown))
    return run_groups(args, args.groups or list(table))


if __name__ == "__main__":
    sys.exit(main())
