#!/usr/bin/env bash
# The demo: builds the installer and runs it under Wine against a demo
# installation of Quorvelle 1.0.0 (demo/installation/) in its own prefix,
# build/demo-wine, and prints the list lines and the outcome box. With a
# DISPLAY the window shows there and stays until you close it; without one it
# runs under Xvfb and is closed after the success box.
#
#   QV_BUILD=DIR scripts/demo.sh   uses the programs of an existing Windows build
set -euo pipefail
source "$(dirname "$0")/../demo/wine_env.sh"
trap demo_cleanup EXIT

demo_build

robot_options=(--timeout 0)
if [ -z "${DISPLAY:-}" ]; then
  demo_start_xvfb 1024x768
  robot_options+=(--close-when-idle)
  demo_install N
  echo "No display: running under Xvfb ($DISPLAY); the window is closed after the outcome box."
else
  demo_install -
  echo "The window shows on $DISPLAY and stays until you close it."
fi
echo

events=$(mktemp)
wine "$(winpath "$robot")" "${robot_options[@]}" "$(winpath "$exe")" </dev/null >"$events" 2>&1 &
robot_pid=$!
tail -n +1 -f --pid="$robot_pid" "$events" | python3 -u -c '
import json, sys
for raw in sys.stdin:
    try:
        event = json.loads(raw)
    except ValueError:
        print(raw.rstrip())
        continue
    kind = event.get("event")
    if kind == "window":
        if not getattr(sys, "window_shown", False):
            sys.window_shown = True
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
'
status=0
wait "$robot_pid" || status=$?
robot_pid=""
exit "$status"
