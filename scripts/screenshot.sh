#!/usr/bin/env bash
# Makes docs/screenshot.png: the progress window after a demo run, with
# Windows-style frames on a virtual Wine desktop of 800x600 on a private Xvfb.
#
#   QV_BUILD=DIR scripts/screenshot.sh   uses the programs of an existing Windows build
set -euo pipefail
source "$(dirname "$0")/../demo/wine_env.sh"
trap demo_cleanup EXIT

demo_build
demo_start_xvfb 800x600
demo_install -

events=$(mktemp)
wine explorer /desktop=Quorvelle,800x600 "$(winpath "$robot")" --timeout 60 --close-when-idle \
  --hold 4 "$(winpath "$exe")" </dev/null >"$events" 2>&1 &
robot_pid=$!
for _ in $(seq 300); do
  grep -q '"event":"idle"' "$events" && break
  kill -0 "$robot_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '"event":"idle"' "$events"; then
  cat "$events" >&2
  echo "the window did not stay open after the update" >&2
  exit 1
fi
sleep 1  # the last repaint
mkdir -p "$demo_root/docs"
import -display "$DISPLAY" -window root "$demo_root/docs/screenshot.png"
wait "$robot_pid"
robot_pid=""
echo "wrote docs/screenshot.png"
