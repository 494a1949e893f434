#!/usr/bin/env python3
"""Prints the robot's events as the demo shows them, as they come, then
each game file with its size before and after and the registry value before
and after.

  demo_report.py --snapshot GAME_DIR > BEFORE      before the run
  demo_report.py BEFORE GAME_DIR KEY < events      during it

KEY is the publisher's key below HKEY_LOCAL_MACHINE.
"""

import hashlib
import json
import os
import sys

REG_TYPES = {1: "REG_SZ", 3: "REG_BINARY"}


def value_text(event):
    if event is None or event.get("missing"):
        return "(none)"
    data = bytes.fromhex(event["data"])
    kind = REG_TYPES.get(event["type"], "type %d" % event["type"])
    shown = data[:-1] if event["type"] == 1 and data.endswith(b"\0") else data
    return '"%s" (%s, %d bytes)' % (shown.decode("latin-1"), kind, event["size"])


def snapshot(game_dir):
    """{name: [size, digest]} of every file in `game_dir`."""
    found = {}
    for name in os.listdir(game_dir):
        path = os.path.join(game_dir, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                data = f.read()
            found[name] = [len(data), hashlib.sha256(data).hexdigest()]
    return found


def main():
    if sys.argv[1] == "--snapshot":
        json.dump(snapshot(sys.argv[2]), sys.stdout)
        return
    before_file, game_dir, key = sys.argv[1:4]
    with open(before_file) as f:
        before = json.load(f)
    values = {}
    window_shown = False
    for raw in sys.stdin:
        try:
            event = json.loads(raw)
        except ValueError:
            print(raw.rstrip())
            continue
        kind = event.get("event")
        if kind == "window" and not window_shown:
            window_shown = True
            print("window  %r (class %s) at (%d, %d), %dx%d" % (event["title"], event["class"],
                  event["x"], event["y"], event["width"], event["height"]))
        elif kind == "line":
            print("  | " + event["text"])
        elif kind == "box":
            icon = {"error": "error", "none": "notice"}.get(event["icon"], event["icon"] + " icon")
            text = event["text"].replace("\n", "\n" + " " * 8)
            print("box     [%s, %s] %s" % (event["caption"], icon, text))
        elif kind == "idle":
            print("        the window stays open after the box")
        elif kind == "close":
            print("        closing the window")
        elif kind == "exit":
            print("exit    code %d" % event["code"])
        elif kind == "timeout":
            print("timeout: the installer did not end")
        elif kind == "value":
            values[event["when"]] = event
        sys.stdout.flush()

    after = snapshot(game_dir)
    print()
    print("game files in C:\\Games\\Quorvelle\\, bytes before and after:")
    width = max(len(name) for name in set(before) | set(after))
    for name in sorted(set(before) | set(after), key=str.lower):
        old = "%d" % before[name][0] if name in before else "-"
        new = "%d" % after[name][0] if name in after else "-"
        state = ("new" if name not in before else "deleted" if name not in after
                 else "unchanged" if before[name] == after[name] else "replaced")
        print("  %-*s %8s -> %8s  %s" % (width, name, old, new, state))
    print('registry HKEY_LOCAL_MACHINE\\%s "Version":' % key)
    print("  before %s" % value_text(values.get("before")))
    print("  after  %s" % value_text(values.get("after")))


if __name__ == "__main__":
    main()
