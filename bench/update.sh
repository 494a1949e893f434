#!/usr/bin/env bash
# The whole update under Wine beside its floor. The installer is built into a
# Windows build of its own (WIN32_BUILD) with a payload of the shipped sizes,
# made here with qxf from files that Debian packages put on the machine
# (bench/lib/corpus.sh) and bound through QV_PAYLOAD_DIR. The floor is
# floor_gui.exe: the installer's window and box without its work; the target
# is on it. A second floor, the same program logging as many lines as the
# update logs once its window shows, tells the log's own cost (under Wine's
# default theme each line repaints the list's disabled scroll bar, several ms).
# All three run alternately, RUNS times each, through the test robot under Xvfb, in one
# prefix with a wineserver kept running; the game directory and the registry
# of an installed 1.0.0 are put back before every run, outside the timing.
# A run is timed from the robot's start to its exit, which takes in the
# robot's half-second wait for a quiet window (its kIdleMs) after the last
# box, in both programs alike; the target is on this. Beside it, each run from
# the start to the outcome box (the robot's "box" line, timestamped as it
# arrives; the robot looks every 20 ms), which leaves that wait out. Both
# take in the robot's reading of the list before it reports the box, about
# 1.2 ms a line: none for the floor, twelve for the update. After every
# update run the game directory and the "Version" value are checked against
# the payload.
# Prints figures and whether the target is met; asserts nothing. Run by
# scripts/bench.sh with BUILD set to an optimised host build (for qxf and
# qxpack), or alone once that build exists.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/bench}
WIN32_BUILD=${WIN32_BUILD:-build/bench-win32}
RUNS=${RUNS:-7}
JOBS=${JOBS:-$(nproc)}
TARGET=1.1  # the update at most this many times the floor

source bench/lib/corpus.sh
source bench/lib/update_runs.sh
update_bench_start update.sh

# The payload: six files of the shipped sizes, each archive exactly as long
# as the one it stands for.
corpus_exe "$staging/Quorvelle.exe"
mkdir -p "$staging/Fonts"
corpus_fonts 333652 "$staging/fonts.fon"
third=$(( 333652 / 3 ))
head -c "$third" "$staging/fonts.fon" >"$staging/Fonts/am10pt.f"
head -c $(( 2 * third )) "$staging/fonts.fon" | tail -c "$third" >"$staging/Fonts/am12pt.f"
tail -c +$(( 2 * third + 1 )) "$staging/fonts.fon" >"$staging/Fonts/ben12PT.f"
make_archive "$staging/Fonts.qxf" 333652 "$staging/Fonts" am10pt.f am12pt.f ben12PT.f
for archive in English:english:44438 UK:uk:44446 German:german:53029 Italian:italian:50321; do
  IFS=: read -r name language size <<<"$archive"
  mkdir -p "$staging/$name"
  corpus_text "$language" "$size" "$staging/$name/QuorvelleText.qxText"
  make_archive "$staging/$name.qxf" "$size" "$staging/$name" QuorvelleText.qxText
done
names=(Quorvelle.exe Fonts.qxf English.qxf UK.qxf German.qxf Italian.qxf)
update_payload_from "$staging"
rm -rf "$staging"

echo "Building the installer with this payload in $WIN32_BUILD"
cmake -S . -B "$WIN32_BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
      -DCMAKE_BUILD_TYPE=Release -DQV_HOST_TOOLS="$tools" -DQV_PAYLOAD_DIR="$payload" >/dev/null
cmake --build "$WIN32_BUILD" -j "$JOBS" --target QuorvelleUpdate robot demo_game demo_installation floor_gui >/dev/null
printf '%-14s %9s %10s  %s\n' file bytes resource "made from"
for name in "${names[@]}"; do
  case $name in
    Quorvelle.exe) from=$(basename "$corpus_pe_source") ;;
    Fonts.qxf) from="$corpus_font_count Wine .fon fonts, three entries" ;;
    *) from="one entry QuorvelleText.qxText" ;;
  esac
  printf '%-14s %9d %10d  %s\n' "$name" "$(stat -c %s "$payload/$name")" \
         "$(stat -c %s "$(resource_of "$name")")" "$from"
done
echo

QV_BUILD=$WIN32_BUILD
source demo/wine_env.sh
WINEPREFIX=$(realpath -m "$WIN32_BUILD/bench-wine")
trap demo_cleanup EXIT
demo_build
floor=$build/tests/e2e/floor_gui.exe
demo_start_xvfb 1024x768
demo_install N  # makes the prefix once and keeps a wineserver running

# One run of PROGRAM from a fresh installation of 1.0.0: run_timed's fields,
# then for the update whether it was done.
run_once() {
  demo_reset N
  local result
  result=$(run_timed "$2")
  if [ "$1" = update ]; then
    printf '%s\t%s\n' "$result" "$(update_done)"
  else
    printf '%s\t-\n' "$result"
  fi
}

echo "Warming up: one untimed run of each"
run_once floor "$floor" >/dev/null
# The lines that the update adds to its list once the window shows: every
# line of its log but the three of the banner, logged while it is hidden.
demo_reset N
log_lines=$(wine "$(winpath "$robot")" --close-when-idle --timeout 300 "$(winpath "$exe")" </dev/null 2>&1 |
            grep -c '"event":"line"' || true)
log_lines=$((log_lines > 3 ? log_lines - 3 : 0))
run_once update "$exe" >/dev/null
floor_times=()
logged_times=()
logged_boxes=()
update_times=()
floor_boxes=()
update_boxes=()
done_runs=0
echo "Load average before the timed runs: $(cut -d' ' -f1-3 /proc/loadavg)"
row() { printf '%-4s %-7s %8s %8s %6s  %-27s %s\n' "$@"; }
echo "Seconds from the robot's start to its exit (exit) and to the outcome box (box):"
row run program exit box robot box "update done"
for run in $(seq "$RUNS"); do
  for kind in floor logged update; do
    if [ $kind = update ]; then program=$exe; else program=$floor; fi
    if [ $kind = logged ]; then export FLOOR_LOG_LINES=$log_lines; else unset FLOOR_LOG_LINES; fi
    IFS=$'\t' read -r seconds box_seconds status box outcome <<<"$(run_once $kind "$program")"
    if [ $kind = floor ]; then
      floor_times+=("$seconds")
      floor_boxes+=("$box_seconds")
    elif [ $kind = logged ]; then
      logged_times+=("$seconds")
      logged_boxes+=("$box_seconds")
    else
      update_times+=("$seconds")
      update_boxes+=("$box_seconds")
    fi
    [ "$outcome" = yes ] && done_runs=$((done_runs + 1))
    row "$run" $kind "$seconds" "$box_seconds" "$status" "$box" "$outcome"
  done
done
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

read -r floor_median floor_min floor_max <<<"$(summary "${floor_times[@]}")"
read -r update_median update_min update_max <<<"$(summary "${update_times[@]}")"
read -r floor_box floor_box_min floor_box_max <<<"$(summary "${floor_boxes[@]}")"
read -r update_box update_box_min update_box_max <<<"$(summary "${update_boxes[@]}")"
read -r logged_median logged_min logged_max <<<"$(summary "${logged_times[@]}")"
read -r logged_box logged_box_min logged_box_max <<<"$(summary "${logged_boxes[@]}")"
logged_ratio=$(awk -v a="$update_median" -v b="$logged_median" 'BEGIN { printf "%.2f", a / b }')
log_cost=$(awk -v a="$logged_box" -v b="$floor_box" 'BEGIN { printf "%.3f", a - b }')
ratio=$(awk -v a="$update_median" -v b="$floor_median" 'BEGIN { printf "%.2f", a / b }')
box_ratio=$(awk -v a="$update_box" -v b="$floor_box" 'BEGIN { printf "%.2f", a / b }')
over=$(awk -v a="$update_box" -v b="$floor_box" 'BEGIN { printf "%.3f", a - b }')
met=$(awk -v r="$ratio" -v t="$TARGET" 'BEGIN { print (r <= t) ? "met" : "not met" }')
printf '%d runs each, alternating, one prefix and wineserver:\n' "$RUNS"
printf '%-22s %-20s %8s %8s %8s\n' program "robot's start to" median min max
printf '%-22s %-20s %8s %8s %8s\n' "floor_gui.exe" exit "$floor_median" "$floor_min" "$floor_max"
printf '%-22s %-20s %8s %8s %8s\n' "floor_gui.exe, log" exit "$logged_median" "$logged_min" "$logged_max"
printf '%-22s %-20s %8s %8s %8s\n' "QuorvelleUpdate.exe" exit "$update_median" "$update_min" "$update_max"
printf '%-22s %-20s %8s %8s %8s\n' "floor_gui.exe" "outcome box" "$floor_box" "$floor_box_min" "$floor_box_max"
printf '%-22s %-20s %8s %8s %8s\n' "floor_gui.exe, log" "outcome box" "$logged_box" "$logged_box_min" "$logged_box_max"
printf '%-22s %-20s %8s %8s %8s\n' "QuorvelleUpdate.exe" "outcome box" "$update_box" "$update_box_min" "$update_box_max"
echo "update / floor, start to exit (medians): $ratio (target at most $TARGET: $met)"
echo "update / floor, start to outcome box (medians): $box_ratio; the update $over s over the floor"
echo "update / floor that logs the update's $log_lines lines once shown, start to exit (medians): $logged_ratio; those lines alone cost the floor $log_cost s to its box"
echo "update done (game files equal to the payload byte for byte, Version 1.1.0): $done_runs of $RUNS runs"
