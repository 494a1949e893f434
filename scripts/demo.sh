#!/usr/bin/env bash
# The demo: builds the installer and runs it under Wine against a demo
# installation of Quorvelle 1.0.0 (demo/installation/) in its own prefix,
# build/demo-wine, and prints the list lines, the outcome box, each game file
# with its size before and after, and the registry value before and after
# (read back by the robot, a 32-bit program). With a
# DISPLAY the window shows there and stays until you close it; without one it
# runs under Xvfb and is closed after the success box.
#
#   QV_BUILD=DIR scripts/demo.sh   uses the programs of an existing Windows build
set -euo pipefail
source "$(dirname "$0")/../demo/wine_env.sh"
trap demo_cleanup EXIT

demo_build

demo_install_for_display
echo

status=0
demo_run || status=$?
exit "$status"
