"""The fault test build killed at chosen platform calls: a counting run
names each call's phase, the points are picked from that list, and after each
kill the game directory and "Version" are checked before a run that completes
the update.
"""

import os
import shutil
import sys

from installer_facts import (ALREADY, FAULT_DIR, FAULT_LINES, UPDATED, VERSION_VALUE, check_rebuilt_fonts,
                             fault_new_files, font_patches, installed, read, registry_file)
from wine_harness import SW_SHOWNORMAL, drive_c, run_robot, wine_path

KILLED = 137  # the exit code of the fault build's kill
OLD_VERSION, NEW_VERSION = "312e302e3000", "312e312e3000"  # REG_SZ data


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
    events, code, other = run_robot(wine, args, close, SW_SHOWNORMAL, VERSION_VALUE, exe=args.faults,
                                    env=env, set_value="1.0.0")
    calls = read_trace(trace) if os.path.exists(trace) else []
    return events, code, other, calls


def call_phases(calls, lines):
    """The phase of each call (by its index from 0): "start" (probe, window,
    free space, the check of every target and the proof of every resource),
    "executable", "archive", "queue", "rebuild", "registry", "end" (the
    outcome box). Each resource is searched for twice, by the check and by its
    extraction, which begins with that second search; the rebuild runs from
    its first line to its last; the registry write from its open to its
    close."""
    phases, phase = [], "start"
    proved = calls.count("FindPayloadResource") // 2
    resources = 0
    line = -1
    for name in calls:
        if name == "FindPayloadResource":
            resources += 1
            if resources > proved:
                phase = {1: "executable", 2: "archive"}.get(resources - proved, "queue")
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
    patches = font_patches()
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
    wine.regedit(registry_file(installed()))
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
            events, code, other = run_robot(wine, args, False, SW_SHOWNORMAL, VERSION_VALUE, exe=args.faults)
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
