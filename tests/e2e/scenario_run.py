"""One scenario: the prefix, registry and game directory that it asks for,
each start of the installer through the robot, and the checks of what it
showed (lines, boxes, window), its exit code, every file it left and the
"Version" value.
"""

import hashlib
import json
import os
import re
import shutil
import time

from installer_facts import VERSION_VALUE, read, registry_file
from wine_harness import (SCREENS, SW_SHOWMAXIMIZED, SW_SHOWNORMAL, Holder, drive_c, fill_drive, finish_robot,
                          mount_drive, start_robot, unmount_drive, wide_reg_file)

# Bits that Windows adds to a window's style on its own.
WS_VISIBLE = 0x10000000
WS_DISABLED = 0x08000000
WS_CLIPSIBLINGS = 0x04000000
WS_EX_WINDOWEDGE = 0x100
WS_OVERLAPPEDWINDOW = 0xCF0000
WS_MAXIMIZE = 0x01000000
OWN_BITS = WS_VISIBLE | WS_DISABLED | WS_CLIPSIBLINGS
LIST_STYLE = 0x50201180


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


def wait_for_box(robot, seconds=45):
    """True once the robot has reported a box; false if its program ended
    first or none came within `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and robot.process.poll() is None:
        if '"event":"box"' in robot.output():
            return True
        time.sleep(0.1)
    return False


def check_run(wine, args, scenario, run, root, sub, failures):
    """One start of the installer in the state that the scenario or the run
    before it left, and everything that it showed and changed."""
    screen = scenario.get("screen", 0)
    before = snapshot(root, sub)
    want_after, checks = expected_after(args, before, run, sub)
    # `meanwhile` runs while the installer stands at its first box, which
    # stays until it has run.
    meanwhile = run.get("meanwhile")
    release = os.path.join(os.path.dirname(args.prefix), "answer-boxes") if meanwhile else None
    if release and os.path.exists(release):
        os.unlink(release)
    robot = start_robot(wine, args, run.get("close", False), scenario.get("show", SW_SHOWNORMAL), VERSION_VALUE,
                        scenario.get("cwd"), notepad="notepad" in run, exe=scenario_exe(args, scenario),
                        set_value=run.get("set_version"), answer_when=release, env=run.get("env"))
    if meanwhile:
        try:
            if wait_for_box(robot):
                meanwhile(wine, args, root, sub, failures)
            else:
                failures.append("the installer showed no box to stand at")
        finally:
            with open(release, "w"):
                pass
    events, code, other = finish_robot(robot)
    if release:
        os.unlink(release)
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
    expected = run["lines"](args) if callable(run["lines"]) else run["lines"]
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
    a copy of either that the scenario changed."""
    built = args.faults if scenario.get("faults") else args.exe
    if "exe_change" in scenario:
        return os.path.join(os.path.dirname(args.prefix), "changed-" + os.path.basename(built))
    return built


def run_scenario(wine, args, scenario):
    """The failures found (none when it passed), and why it was skipped, if it was."""
    failures = []
    if scenario.get("needs") and not getattr(args, scenario["needs"], None):
        return None, "needs --" + scenario["needs"].replace("_", "-")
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
    holders = []

    def hold(what, mode):
        """A holder of `what` (a key, or a file of drive C: by its path there)
        kept until the scenario ends; False when it could not take hold."""
        if mode != "--read-only-key":
            what = "C:\\" + what.replace("/", "\\")
        holders.append(Holder(wine, args, what, mode))
        if not holders[-1].holding:
            failures.append("holdfile.exe did not take hold of " + what)
        return holders[-1].holding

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
                f.write(scenario["exe_change"](read(args.faults if scenario.get("faults") else args.exe)))
        if "readonly" in scenario:
            # Wine reports a file that nobody may write as FILE_ATTRIBUTE_READONLY.
            os.chmod(os.path.join(root, scenario["readonly"]), 0o444)
        wine.regedit(registry_file(scenario["registry"]))
        if "wide_registry" in scenario:
            wine.regedit(wide_reg_file(scenario["wide_registry"]), encoding="utf-16")
        holds = scenario.get("holds", [])
        if "hold" in scenario:
            holds = [(scenario["hold"], scenario.get("hold_mode"))] + holds
        if "hold_key" in scenario:
            holds = [(scenario["hold_key"], "--read-only-key")] + holds
        if not all(hold(what, mode) for what, mode in holds):
            return failures, None
        # The game's folder on drive C:, the whole of the small drive.
        sub = "" if mount_point else "Games"
        for run in scenario.get("runs", [scenario]):
            if run is not scenario and not all(hold(path, mode) for path, mode in run.get("holds", [])):
                break
            check_run(wine, args, scenario, run, root, sub, failures)
            if failures:
                break
    finally:
        for holder in holders:
            holder.close()
        if mount_point:
            unmount_drive(wine, mount_point)
    return failures, None
