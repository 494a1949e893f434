#!/usr/bin/env bash
# Makes docs/screenshot.png: the progress window after the demo update, with
# the success box in front of it, in Windows-style frames on a virtual Wine
# desktop of 800x600 on a private Xvfb.
#
#   QV_BUILD=DIR scripts/screenshot.sh   uses the programs of an existing Windows build
set -euo pipefail
source "$(dirname "$0")/../demo/wine_env.sh"
trap demo_cleanup EXIT

demo_build
demo_start_xvfb 800x600
demo_install -

# The robot leaves each box up for a while before it presses OK.
events=$(mktemp)
wine explorer /desktop=Quorvelle,800x600 "$(winpath "$robot")" --timeout 60 --close-when-idle \
  --answer-after 4 "$(winpath "$exe")" </dev/null >"$events" 2>&1 &
robot_pid=$!
for _ in $(seq 300); do
  grep -q 'Quorvelle is now updated' "$events" && break
  kill -0 "$robot_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q 'Quorvelle is now updated' "$events"; then
  cat "$events" >&2
  echo "the update did not show its success box" >&2
  exit 1
fi
sleep 1  # the last repaint
mkdir -p "$demo_root/docs"
import -display "$DISPLAY" -window root "$demo_root/docs/screenshot.png"
wait "$robot_pid"
robot_pid=""
grep -q '"event":"idle"' "$events" || { cat "$events" >&2; echo "the window did not stay open" >&2; exit 1; }
echo "wrote docs/screenshot.png"
