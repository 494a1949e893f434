"""The fault test build on a drive too small for the update, damaged input
(a payload resource of the built installer, the archive that the fault build
rebuilds), and the fault build killed at chosen platform calls.
"""

import os
import struct
import sys

from installer_facts import (BANNER, DECOMPRESSING, FAILED, FAULT_LINES, FREE_SPACE_LINE, PASSED, VERSION_VALUE,
                             error_box, fault_new_files, installation_files, installed, read, registry_file)
from kill_points import reset_installation, run_kill_points, version_after
from scenario_run import match_line
from wine_harness import SW_SHOWNORMAL, run_robot

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "common"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import pe_image  # noqa: E402
import qxf_archive  # noqa: E402


def large_fonts(args):
    """The installation's Fonts.qxf with a 160 KiB entry more."""
    old = read(os.path.join(args.installation, "Fonts.qxf"))
    entries = [(e.name.encode("latin-1"), e.time, old[e.offset:e.offset + e.size])
               for e in qxf_archive.unpack(old)[1]]
    entries.append((b"zz.f", 1, b"\x5a" * (160 * 1024)))
    return qxf_archive.pack(sorted(entries, key=lambda e: qxf_archive.fold(e[0])))


def damaged_resource(how, number=103):
    """A change to the installer's bytes that damages payload resource
    `number`: "stream" flips a byte in the middle of what follows its first
    32 bytes (a compressed resource's token stream), "tag" one of its tag,
    "short" gives it half its size in the resource directory."""
    def change(exe):
        exe = bytearray(exe)
        found = pe_image.resource(pe_image.read_image(bytes(exe)), "QXDATA", number)
        entry, at, size = found.entry, found.offset, len(found.data)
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


def damaged_run(how, box, number=103, name="Fonts.qxf", faults=False):
    """An installer with payload resource `number` (written as `name`)
    damaged: the check before the first write proves every resource, so the
    run stops with the box naming it and the failure box, before any line or
    file; every game file and "Version" stay as they were, in a second run
    too. Without `faults` the shipped installer; with it the fault build,
    whose queued patch files are a stored resource (111) and a compressed
    one (112)."""
    what = {"stream": "a byte in the middle of " + ("it" if faults else "its stream") + " changed",
            "tag": "a byte of its tag changed", "short": "cut to half its size"}[how]
    run = dict(lines=PASSED, boxes=[error_box(box), error_box(FAILED)])
    return dict(name="payload resource %d of %s: %s, run twice" % (number, name, what), faults=faults,
                exe_change=damaged_resource(how, number), registry=installed(), files=installation_files,
                runs=[run, run])


def failed_load_run(call, nth, number, name):
    """The fault build with the `nth` call of `call` (LoadPayloadResource or
    LockPayloadResource) failing: the check before the first write proves its
    resources in table order, so that is the proof of resource `number`,
    written as `name`. The run stops with "Can't alloc Resource!" and the
    failure box before any line or file; every game file and "Version" stay
    as they were."""
    what = {"LoadPayloadResource": "load", "LockPayloadResource": "lock"}[call]
    return dict(name="the %s of payload resource %d (%s) fails" % (what, number, name), faults=True,
                registry=installed(), files=installation_files, lines=PASSED,
                boxes=[error_box("Can't alloc Resource!\n"), error_box(FAILED)],
                env={"QV_FAIL_AT": "%s:%d" % (call, nth)})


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


LARGEST_OFFSET = 0xFFFFFFFF  # an archive's offsets and sizes are 32-bit
OLD_VERSION = "312e302e3000"  # "1.0.0" as REG_SZ data


def run_rebuild_past_offsets(wine, args):
    """The fault build over a Fonts.qxf of 4 GiB less 16 bytes, a sparse
    file: its three fonts and an entry "zz.f" that fills the rest. The merge
    of the two patch files would carry the archive past its 32-bit offsets,
    so the check before the first write stops with the rebuild's own write
    error, code 13, before any line or file: Fonts.qxf as it was (and still
    sparse: nothing wrote into it), no temporary, every other file and
    "Version" as before."""
    failures = []
    wine.regedit(registry_file(installed()))
    game = reset_installation(wine, args)
    path = os.path.join(game, "Fonts.qxf")
    old = read(path)
    entries = [(e.name.encode("latin-1"), e.time, old[e.offset:e.offset + e.size])
               for e in qxf_archive.unpack(old)[1]]
    head = bytearray(qxf_archive.pack(entries + [(b"zz.f", 1, b"")]))
    total = LARGEST_OFFSET - 15
    header, packed = qxf_archive.unpack(bytes(head))
    struct.pack_into("<I", head, 8, total)
    struct.pack_into("<I", head, header.table + qxf_archive.SLOT_SIZE * (len(packed) - 1) + 4, total - len(head))
    with open(path, "wb") as f:
        f.write(head)
        f.truncate(total)
    others = {name: read(os.path.join(game, name)) for name in os.listdir(game) if name != "Fonts.qxf"}

    events, code, other = run_robot(wine, args, False, SW_SHOWNORMAL, VERSION_VALUE, exe=args.faults,
                                    set_value="1.0.0")
    lines = [e["text"] for e in events if e.get("event") == "line"]
    if len(lines) != len(PASSED) or not all(match_line(e, a) for e, a in zip(PASSED, lines)):
        failures.append("lines %r" % lines)
    boxes = [{k: e.get(k) for k in ("caption", "text", "icon", "owner", "buttons")}
             for e in events if e.get("event") == "box"]
    want = [error_box("Write Error with C:\\Games\\Quorvelle\\Fonts.tmp!\n", owner="none")]
    if boxes != want:
        failures.append("boxes %r, expected %r" % (boxes, want))
    exits = [e["code"] for e in events if e.get("event") == "exit"]
    if exits != [13]:
        failures.append("exit %r, expected [13]" % exits)
    found = os.stat(path)
    with open(path, "rb") as f:
        start = f.read(len(head))
    if found.st_size != total or start != bytes(head) or found.st_blocks * 512 > 1 << 20:
        failures.append("Fonts.qxf changed: %d bytes, %d allocated" % (found.st_size, found.st_blocks * 512))
    now = {name: read(os.path.join(game, name)) for name in os.listdir(game) if name != "Fonts.qxf"}
    if now != others:
        failures.append("game files %r, expected %r" % (sorted(now), sorted(others)))
    if version_after(events) != OLD_VERSION:
        failures.append("Version %r" % version_after(events))
    if failures:
        failures.append("robot output:\n    " + "\n    ".join([str(e) for e in events] + other))
    os.unlink(path)
    return failures


def fault_groups():
    """Groups full, hostile and killed."""
    return {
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
        # Fonts.qxf, and the sixth, Italian.qxf; the stored and the decoded
        # patch file of the fault build), each resource of the fault build
        # that cannot be loaded (or, the first, locked), and the archive that
        # the fault build rebuilds.
        "hostile": [
            damaged_run("stream", "Checksum Error with Fonts.qxf!"),
            damaged_run("tag", "Fonts.qxf is not a valid update resource!"),
            damaged_run("short", "Decompress Error with Fonts.qxf!"),
            damaged_run("stream", "Checksum Error with Italian.qxf!", 107, "Italian.qxf"),
            damaged_run("stream", "Checksum Error with AM12PT.F!", 111, "AM12PT.F", faults=True),
            damaged_run("stream", "Checksum Error with ben12PT.f!", 112, "ben12PT.f", faults=True),
            failed_load_run("LoadPayloadResource", 1, 102, "Quorvelle.exe"),
            failed_load_run("LoadPayloadResource", 2, 104, "English.qxf"),
            failed_load_run("LoadPayloadResource", 3, 111, "AM12PT.F"),
            failed_load_run("LoadPayloadResource", 4, 112, "ben12PT.f"),
            failed_load_run("LockPayloadResource", 1, 102, "Quorvelle.exe"),
            damaged_fonts_run("Fonts.qxf with a bad magic", lambda old: b"QXFz" + old[4:], 16,
                              "C:\\Games\\Quorvelle\\Fonts.qxf is not a valid QXF file!\n"),
            damaged_fonts_run("Fonts.qxf cut inside its header block", lambda old: old[:60], 15,
                              "Read Error with C:\\Games\\Quorvelle\\Fonts.qxf!\n"),
            dict(name="Fonts.qxf of 4 GiB (sparse) whose rebuild would pass its offsets", faults=True,
                 custom=run_rebuild_past_offsets),
        ],
        # The fault test build killed at chosen platform calls, each kill
        # followed by a run that completes the update.
        "killed": [
            dict(name="killed at chosen platform calls, then run again", faults=True,
                 custom=run_kill_points),
        ],
    }
