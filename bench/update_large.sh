#!/usr/bin/env bash
# The installer at SCALE times the shipped payload under Wine (100 by default,
# about 115 MB; 270 is about 300 MiB, 540 about 600 MiB), beside the native
# decoding of the same resources. The six payload files, each SCALE times the
# size of the one it stands for, are made here from files that
# Debian packages put on the machine (Wine's 32-bit PE files one after
# another, Wine's .fon fonts, the licences and the German and Italian manual
# pages, repeated where they are shorter) and bound through QV_PAYLOAD_DIR
# into a Windows build of their own (WIN32_BUILD). Each run is timed from the
# robot's start to the outcome box (the robot's "box" line, timestamped as it
# arrives): the update's work is a run from 1.0.0 minus an "already
# installed" run of the same program just after it (medians of RUNS each).
# Not to the robot's exit: after "Quorvelle is now updated!" the window stays
# open and the robot waits half a second of quiet (its kIdleMs) before it
# closes it, while the "already installed" run ends with its box; that wait is
# no work of the installer's. The robot looks for boxes every 20 ms (its
# kPollMs), in both runs alike: each figure may be up to 20 ms late, the
# difference is not (a 2 ms poll moved the medians by 16 ms at most, within
# their spread). The old figures, start to exit, are printed beside. The floor
# is `qxpack decompress` of the six resources to files, each of which it syncs
# before its rename, on the same file system. Prints figures
# and whether the target is met; asserts nothing.
# Run by scripts/bench.sh with BUILD set to an optimised host build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/bench}
SCALE=${SCALE:-100}
[[ $SCALE =~ ^[1-9][0-9]*$ ]] || { echo "update_large.sh: SCALE must be a whole number above 0, not '$SCALE'" >&2; exit 1; }
# One Windows build a scale, so that moving between scales compresses nothing again.
WIN32_BUILD=${WIN32_BUILD:-build/bench-win32-large$([ "$SCALE" = 100 ] || echo "-$SCALE")}
RUNS=${RUNS:-5}
JOBS=${JOBS:-$(nproc)}
TARGET=1.2  # the update's work at most this many times the native decoding

source bench/lib/corpus.sh
source bench/lib/update_runs.sh
update_bench_start update_large.sh

names=(Quorvelle.exe Fonts.qxf English.qxf UK.qxf German.qxf Italian.qxf)

repeat_files() { while cat "$@"; do :; done; }
pe_files() {
  local file
  for file in /usr/lib/i386-linux-gnu/wine/i386-windows/*.dll; do
    [ "$(od -An -tx1 -j"$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')" -N6 "$file" | tr -d ' ')" = "504500004c01" ] &&
      { cat "$file" || return 0; }
  done
}

corpus_cut_to $((SCALE * 413696)) "$staging/Quorvelle.exe" pe_files
fonts=(/usr/share/wine/fonts/*.fon)
[ -e "${fonts[0]}" ] || corpus_fail "no .fon fonts under /usr/share/wine/fonts (wine)"
mkdir -p "$staging/Fonts"
corpus_cut_to $((SCALE * 333652)) "$staging/fonts.fon" repeat_files "${fonts[@]}"
third=$(( SCALE * 333652 / 3 ))
head -c "$third" "$staging/fonts.fon" >"$staging/Fonts/am10pt.f"
head -c $(( 2 * third )) "$staging/fonts.fon" | tail -c "$third" >"$staging/Fonts/am12pt.f"
tail -c +$(( 2 * third + 1 )) "$staging/fonts.fon" >"$staging/Fonts/ben12PT.f"
make_archive "$staging/Fonts.qxf" $((SCALE * 333652)) "$staging/Fonts" am10pt.f am12pt.f ben12PT.f
man_de() { while corpus_man_pages de; do :; done; }
man_it() { while corpus_man_pages it; do :; done; }
english() { repeat_files /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/GPL-2; }
uk() { repeat_files /usr/share/common-licenses/Apache-2.0 /usr/share/common-licenses/MPL-2.0 /usr/share/common-licenses/GFDL-1.3; }
for archive in English:english:44438 UK:uk:44446 German:man_de:53029 Italian:man_it:50321; do
  IFS=: read -r name source size <<<"$archive"
  mkdir -p "$staging/$name"
  corpus_cut_to $((SCALE * size)) "$staging/$name/QuorvelleText.qxText" "$source"
  make_archive "$staging/$name.qxf" $((SCALE * size)) "$staging/$name" QuorvelleText.qxText
done
update_payload_from "$staging"
rm -rf "$staging"

# The shipped description with the free space that this payload needs (what
# it writes, rounded up to MiB, and one more).
description=$(realpath -m "$WIN32_BUILD/update-large.toml")
written=0
for name in "${names[@]}"; do written=$((written + $(stat -c %s "$payload/$name"))); done
sed "s/^free_space = .*/free_space = \"$(( written / 1048576 + 2 )) MiB\"/" resources/update.toml >"$description.new"
cmp -s "$description.new" "$description" && rm "$description.new" || mv "$description.new" "$description"

echo "Building the installer with a payload of $SCALE times the shipped sizes in $WIN32_BUILD"
cmake -S . -B "$WIN32_BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
      -DCMAKE_BUILD_TYPE=Release -DQV_HOST_TOOLS="$tools" -DQV_PAYLOAD_DIR="$payload" \
      -DQV_UPDATE="$description" >/dev/null
cmake --build "$WIN32_BUILD" -j "$JOBS" --target QuorvelleUpdate robot demo_game demo_installation >/dev/null
printf '%-14s %10s %10s\n' file bytes resource
for name in "${names[@]}"; do
  printf '%-14s %10d %10d\n' "$name" "$(stat -c %s "$payload/$name")" "$(stat -c %s "$(resource_of "$name")")"
done
echo "QuorvelleUpdate.exe: $(stat -c %s "$WIN32_BUILD/src/QuorvelleUpdate.exe") bytes"
echo

QV_BUILD=$WIN32_BUILD
source demo/wine_env.sh
WINEPREFIX=$(realpath -m "$WIN32_BUILD/bench-wine")
native=$(realpath -m "$WIN32_BUILD/native-decode")
trap 'demo_cleanup; rm -rf "$native"' EXIT
demo_build
demo_start_xvfb 1024x768
demo_install N  # makes the prefix once and keeps a wineserver running

echo "Warming up: one untimed run of each"
demo_reset N
run_timed "$exe" >/dev/null
native_seconds >/dev/null
echo "Load average before the timed runs: $(cut -d' ' -f1-3 /proc/loadavg)"
row() { printf '%-4s %8s %8s %8s %8s  %-30s %-6s %7s  %-11s %6s %6s\n' "$@"; }
echo "Seconds from the robot's start to the outcome box (box) and to its exit (exit):"
row run "update" "already" "update" "already" "boxes (update, already)" done native work/native writes rest
row "" box box exit exit "" "" "" "" "" ""
# The update run in two, by the file system's clock (a few milliseconds
# coarse): its writes, from the birth of the first file it writes (its new
# file, made once the check before the first write has proved every resource
# and checked every target) to the last file's change by its
# swap: each resource decoded into its file, synced and swapped in. The rest
# of the work is that check and "Version" (the two runs' boxes cancel).
file_time() {  # FORMAT NAME: the time stat gives in FORMAT, in seconds, or "-"
  local file=$WINEPREFIX/drive_c/Games/Quorvelle/$2
  [ -e "$file" ] && date -d "$(stat -c "$1" "$file")" +%s.%N || echo -
}
update_boxes=()
already_boxes=()
rest_times=()
write_times=()
update_exits=()
already_exits=()
native_times=()
done_runs=0
for run in $(seq "$RUNS"); do
  demo_reset N
  IFS=$'\t' read -r update update_box status box <<<"$(run_timed "$exe")"
  made=$(file_time %w "${names[0]}")
  swapped=$(file_time %z "${names[-1]}")
  writes=-
  [ "$made" = - ] || [ "$swapped" = - ] || writes=$(awk -v m="$made" -v s="$swapped" 'BEGIN { printf "%.3f", s - m }')
  outcome=$(update_done)
  [ "$outcome" = yes ] && done_runs=$((done_runs + 1))
  IFS=$'\t' read -r already already_box status second <<<"$(run_timed "$exe")"
  seconds=$(native_seconds)
  update_boxes+=("$update_box")
  already_boxes+=("$already_box")
  update_exits+=("$update")
  already_exits+=("$already")
  native_times+=("$seconds")
  rest=-
  [ "$writes" = - ] || [ "$update_box" = - ] || [ "$already_box" = - ] ||
    rest=$(awk -v u="$update_box" -v a="$already_box" -v w="$writes" 'BEGIN { printf "%.3f", u - a - w }')
  rest_times+=("$rest")
  write_times+=("$writes")
  row "$run" "$update_box" "$already_box" "$update" "$already" "${box:0:14}, ${second:0:14}" "${outcome:0:6}" \
      "$seconds" "$(awk -v u="$update_box" -v a="$already_box" -v n="$seconds" 'BEGIN { printf "%.2f", (u - a) / n }')" \
      "$writes" "$rest"
done
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo

read -r update_median _ _ <<<"$(summary "${update_boxes[@]}")"
read -r already_median _ _ <<<"$(summary "${already_boxes[@]}")"
read -r update_exit _ _ <<<"$(summary "${update_exits[@]}")"
read -r already_exit _ _ <<<"$(summary "${already_exits[@]}")"
read -r native_median native_min native_max <<<"$(summary "${native_times[@]}")"
work=$(awk -v u="$update_median" -v a="$already_median" 'BEGIN { printf "%.3f", u - a }')
ratio=$(awk -v w="$work" -v n="$native_median" 'BEGIN { printf "%.2f", w / n }')
old_work=$(awk -v u="$update_exit" -v a="$already_exit" 'BEGIN { printf "%.3f", u - a }')
old_ratio=$(awk -v w="$old_work" -v n="$native_median" 'BEGIN { printf "%.2f", w / n }')
met=$(awk -v r="$ratio" -v t="$TARGET" 'BEGIN { print (r <= t) ? "met" : "not met" }')
printf 'Medians of %d runs, to the outcome box: update %s s, already installed %s s, the update'"'"'s work %s s\n' \
       "$RUNS" "$update_median" "$already_median" "$work"
printf 'Native qxpack decompress of the six: %s s (%s to %s)\n' "$native_median" "$native_min" "$native_max"
echo "update's work / native decoding: $ratio (target at most $TARGET: $met)"
read -r writes_median _ _ <<<"$(summary "${write_times[@]}")"
read -r rest_median _ _ <<<"$(summary "${rest_times[@]}")"
printf 'Of the work: the writes (the first new file made to the last one swapped in) %s s, %s x native; the rest (the check before the first write, "Version") %s s\n' \
       "$writes_median" "$(awk -v w="$writes_median" -v n="$native_median" 'BEGIN { printf "%.2f", w / n }')" "$rest_median"
printf 'To the robot'"'"'s exit instead (its idle wait in the update run only): update %s s, already installed %s s, difference %s s, %s x native\n' \
       "$update_exit" "$already_exit" "$old_work" "$old_ratio"
echo "update done (game files equal to the payload byte for byte, Version 1.1.0): $done_runs of $RUNS runs"

# What the installer asks of the system: the counts of the calls that move
# file data in one more update run, every process under Wine.
if command -v strace >/dev/null; then
  demo_reset N
  calls=$(mktemp)
  strace -f -c -o "$calls" -e trace=read,write,pread64,pwrite64,writev wine "$(winpath "$robot")" \
         --close-when-idle --timeout 300 "$(winpath "$exe")" </dev/null >/dev/null 2>&1 || true
  echo "System calls of one update run (strace -f -c, every process of the run):"
  awk 'BEGIN { mode = "64-bit" } /32 bit mode/ { mode = "32-bit" }
       $NF ~ /^(read|write|pread64|pwrite64|writev)$/ { printf "  %s %-9s %9s calls\n", mode, $NF, $4 }' "$calls"
  rm -f "$calls"
fi
