#!/usr/bin/env bash
# The update at game-patch scale: for each payload size, a Windows build of
# its own with the six payload files scaled to that size, then the update
# under Wine from 1.0.0. The files are made from files that Debian packages
# put on the machine, as in bench/update_large.sh (Wine's 32-bit PE files
# one after another, its .fon fonts, the licences, the German and Italian
# manual pages, repeated as needed), each in the shipped payload's share of
# the size; the archives are made with `qxf create`.
#
#   SIZES    the payload sizes, in MiB (M) or GiB (G), default "100M 1G";
#            e.g. SIZES="100M 1G 2G"
#   RUNS     timed update runs per size, default 5 below 1 GiB and 3 from it
#   LEVEL    written to the description as `level = LEVEL`; unset: the
#            description names no level and the build uses its default, 9
#   CONTENT  "files" (default), or "random": bytes from /dev/urandom, which
#            do not compress, so that the image is as large as the payload
#   JOBS     the build's parallel jobs, default the machine's cores
#   KEEP     1 keeps each size's build tree (build/scale-SIZE), which is
#            otherwise removed after its row
#
# Per size: the build's wall time, the peak of the summed resident memory
# of all its processes (the build of QuorvelleUpdate in a build tree just
# configured) apart from the linker's, the linker's own peak, and the
# cores busy (processor seconds of the build's processes over its wall
# time); the exe's size; the update's work (robot's start to the outcome box
# of a run from 1.0.0, less an "already installed" run just after it; see
# bench/update_large.sh) over `qxpack decompress` of the six resources, each
# synced before its rename, medians of RUNS; the installer's peak memory
# (the VmHWM of its process under Wine, median of the update runs); and the
# outcome: "updated" when every game file equals the payload and Version is
# 1.1.0 after every run, with the update run's box. Prints figures; asserts
# nothing. BUILD is an optimised host build with qxf and qxpack.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/bench}
SIZES=${SIZES:-"100M 1G"}
CONTENT=${CONTENT:-files}
JOBS=${JOBS:-$(nproc)}
results=$(realpath -m build/scale-results)
mkdir -p "$results"
memory=bench/lib/process_memory.py

source bench/lib/corpus.sh
source bench/lib/update_runs.sh

names=(Quorvelle.exe Fonts.qxf English.qxf UK.qxf German.qxf Italian.qxf)
shares=(413696 333652 44438 44446 53029 50321)  # the shipped payload's sizes
share_total=939582

size_bytes() {
  awk -v s="$1" 'BEGIN {
    unit = substr(s, length(s)); n = substr(s, 1, length(s) - 1)
    if (unit == "M") printf "%.0f", n * 1048576
    else if (unit == "G") printf "%.0f", n * 1073741824
    else exit 1 }' || corpus_fail "size $1 is not a number of MiB (M) or GiB (G)"
}
megabytes() { awk -v b="$1" 'BEGIN { if (b >= 1e9) printf "%.2f GB", b / 1e9; else printf "%.0f MB", b / 1e6 }'; }

repeat_files() { while cat "$@"; do :; done; }
pe_list=()
for file in /usr/lib/i386-linux-gnu/wine/i386-windows/*.dll; do
  [ "$(od -An -tx1 -j"$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')" -N6 "$file" | tr -d ' ')" = "504500004c01" ] &&
    pe_list+=("$file")
done
[ ${#pe_list[@]} -gt 0 ] || corpus_fail "no 32-bit PE files under /usr/lib/i386-linux-gnu/wine/i386-windows (wine32:i386)"
fonts=(/usr/share/wine/fonts/*.fon)
[ -e "${fonts[0]}" ] || corpus_fail "no .fon fonts under /usr/share/wine/fonts (wine)"

# The six payload files of SIZE bytes in all, in the staging directory.
make_payload() {
  local size=$1 sizes=() i rest=$1
  for i in 0 1 2 3 4; do
    sizes[i]=$(( size * shares[i] / share_total ))
    rest=$(( rest - sizes[i] ))
  done
  sizes[5]=$rest
  local exe_source=(repeat_files "${pe_list[@]}") fonts_source=(repeat_files "${fonts[@]}")
  local man=$staging/man
  if [ "$CONTENT" = random ]; then
    exe_source=(head -c "${sizes[0]}" /dev/urandom)
    fonts_source=(head -c "${sizes[1]}" /dev/urandom)
  else
    mkdir -p "$man"
    corpus_man_pages de >"$man/de"
    corpus_man_pages it >"$man/it"
  fi
  corpus_cut_to "${sizes[0]}" "$staging/Quorvelle.exe" "${exe_source[@]}"
  mkdir -p "$staging/Fonts"
  corpus_cut_to "${sizes[1]}" "$staging/fonts.fon" "${fonts_source[@]}"
  local third=$(( sizes[1] / 3 ))
  head -c "$third" "$staging/fonts.fon" >"$staging/Fonts/am10pt.f"
  head -c $(( 2 * third )) "$staging/fonts.fon" | tail -c "$third" >"$staging/Fonts/am12pt.f"
  tail -c +$(( 2 * third + 1 )) "$staging/fonts.fon" >"$staging/Fonts/ben12PT.f"
  rm "$staging/fonts.fon"
  make_archive "$staging/Fonts.qxf" "${sizes[1]}" "$staging/Fonts" am10pt.f am12pt.f ben12PT.f
  local archive name source
  i=2
  for archive in English:GPL-3:GPL-2 UK:Apache-2.0:MPL-2.0:GFDL-1.3 German:de Italian:it; do
    name=${archive%%:*}
    if [ "$CONTENT" = random ]; then
      source=(head -c "${sizes[i]}" /dev/urandom)
    elif [ "$name" = German ] || [ "$name" = Italian ]; then
      source=(repeat_files "$man/${archive#*:}")
    else
      local licences=()
      IFS=: read -ra licences <<<"${archive#*:}"
      source=(repeat_files "${licences[@]/#//usr/share/common-licenses/}")
    fi
    mkdir -p "$staging/$name"
    corpus_cut_to "${sizes[i]}" "$staging/$name/QuorvelleText.qxText" "${source[@]}"
    make_archive "$staging/$name.qxf" "${sizes[i]}" "$staging/$name" QuorvelleText.qxText
    i=$((i + 1))
  done
}

# One run of the installer through the robot, as run_timed prints it, with
# the installer's peak memory in bytes after a tab.
run_watched() {
  local figure=$results/installer-$label.hwm watcher line
  python3 "$memory" watch QuorvelleUpdate.exe "$figure" &
  watcher=$!
  line=$(run_timed "$exe")
  kill -TERM "$watcher"
  wait "$watcher" || true
  printf '%s\t%s\n' "$line" "$(cat "$figure")"
}

QV_BUILD=""
source demo/wine_env.sh
WINEPREFIX=$(realpath -m build/scale-wine)
native=""
trap 'demo_cleanup; [ -z "$native" ] || rm -rf "$native"' EXIT
started=""

table=()
for size_name in $SIZES; do
  size=$(size_bytes "$size_name")
  label=$size_name
  WIN32_BUILD=build/scale-$label
  rm -rf "$WIN32_BUILD" "$results/build-$label.figures"
  update_bench_start scale.sh
  echo "== $size_name: $size bytes of payload ($CONTENT) in $WIN32_BUILD"
  make_payload "$size"
  update_payload_from "$staging"
  rm -rf "$staging"

  description=$(realpath -m "$WIN32_BUILD/update-scale.toml")
  {
    sed "s/^free_space = .*/free_space = \"$(( size / 1048576 + 2 )) MiB\"/" resources/update.toml |
      sed '/^free_space = /q'
    [ -z "${LEVEL:-}" ] || echo "level = $LEVEL"
    sed '1,/^free_space = /d' resources/update.toml
  } >"$description"

  tree=$WIN32_BUILD/win32
  build_log=$results/build-$label.log
  # The configuration also makes the test builds' release pair: timed apart.
  configured=$EPOCHREALTIME
  status=0
  cmake -S . -B "$tree" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
        -DQV_HOST_TOOLS="$tools" -DQV_PAYLOAD_DIR="$payload" -DQV_UPDATE="$description" >"$build_log" 2>&1 || status=$?
  echo "Configured in $(seconds_between "$configured" "$EPOCHREALTIME") s; building QuorvelleUpdate.exe (-j $JOBS)"
  [ "$status" -ne 0 ] ||
    python3 "$memory" tree "$results/build-$label.figures" -- cmake --build "$tree" -j "$JOBS" --target QuorvelleUpdate \
      >>"$build_log" 2>&1 || status=$?
  [ -s "$results/build-$label.figures" ] || printf '0\t0\t0\t0\t0\t-\n' >"$results/build-$label.figures"
  IFS=$'\t' read -r build_wall build_peak build_apart linker_peak processor largest <"$results/build-$label.figures"
  cores=$(awk -v p="$processor" -v w="$build_wall" 'BEGIN { printf "%.1f", (w > 0) ? p / w : 0 }')
  build_cell="$build_wall s / $(megabytes "$build_apart") + ld $(megabytes "$linker_peak") / $cores"
  echo "Build: $build_cell (all processes together at most $(megabytes "$build_peak"); the largest at the peak apart from ld: $largest)"
  if [ "$status" -ne 0 ]; then
    echo "The build failed ($status); the end of $build_log:"
    tail -n 5 "$build_log"
    table+=("| $size_name | $build_cell | | | | build failed: $(grep -m1 -i 'error' "$build_log" | cut -c1-100) |")
    [ "${KEEP:-0}" = 1 ] || rm -rf "$WIN32_BUILD"
    continue
  fi
  cmake --build "$tree" -j "$JOBS" --target robot demo_game demo_installation >>"$build_log" 2>&1
  exe_bytes=$(stat -c %s "$tree/src/QuorvelleUpdate.exe")
  echo "QuorvelleUpdate.exe: $exe_bytes bytes"

  WIN32_BUILD=$tree
  QV_BUILD=$tree
  demo_build
  native=$(realpath -m "$WIN32_BUILD/native-decode")
  if [ -z "$started" ]; then
    demo_start_xvfb 1024x768
    demo_install N  # makes the prefix once and keeps a wineserver running
    started=yes
  fi
  runs=${RUNS:-$([ "$size" -lt 1073741824 ] && echo 5 || echo 3)}
  echo "Warming up: one untimed run of each"
  demo_reset N
  run_timed "$exe" >/dev/null
  native_seconds >/dev/null
  echo "Load average before the timed runs: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-4s %8s %8s %8s %10s  %s\n' run update already native installer "done, boxes"
  update_boxes=() already_boxes=() native_times=() peaks=()
  done_runs=0 outcome_box=""
  for run in $(seq "$runs"); do
    demo_reset N
    IFS=$'\t' read -r _ update_box _ box peak <<<"$(run_watched)"
    outcome=$(update_done)
    [ "$outcome" = yes ] && done_runs=$((done_runs + 1))
    outcome_box=${box%% | *}
    IFS=$'\t' read -r _ already_box _ second <<<"$(run_timed "$exe")"
    seconds=$(native_seconds)
    update_boxes+=("$update_box") already_boxes+=("$already_box") native_times+=("$seconds") peaks+=("$peak")
    printf '%-4s %8s %8s %8s %10s  %s, %s; %s\n' "$run" "$update_box" "$already_box" "$seconds" \
           "$(megabytes "$peak")" "$outcome" "$box" "${second:0:40}"
  done
  echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  if [ "$done_runs" -lt "$runs" ]; then
    # What Wine says of a run that failed: its errors and the loader's steps.
    demo_reset N
    WINEDEBUG=err+all,warn+module wine "$(winpath "$robot")" --close-when-idle --timeout 120 "$(winpath "$exe")" \
      </dev/null >"$results/wine-$label.log" 2>&1 || true
    echo "Wine's errors in a failed run ($results/wine-$label.log):"
    grep -E '^[0-9a-f]+:(err|warn):' "$results/wine-$label.log" | cut -c1-200 | head -n 12 || true
  fi
  read -r update_median _ _ <<<"$(summary "${update_boxes[@]}")"
  read -r already_median _ _ <<<"$(summary "${already_boxes[@]}")"
  read -r native_median _ _ <<<"$(summary "${native_times[@]}")"
  read -r peak_median _ _ <<<"$(summary "${peaks[@]}")"
  ratio=$(awk -v u="$update_median" -v a="$already_median" -v n="$native_median" \
              'BEGIN { if (u == "-" || a == "-") print "-"; else printf "%.2f", (u - a) / n }')
  if [ "$done_runs" -eq "$runs" ]; then result="updated"; else result="not updated in $((runs - done_runs)) of $runs"; fi
  echo "Medians of $runs: update $update_median s, already installed $already_median s, native $native_median s"
  table+=("| $size_name | $build_cell | $(awk -v b="$exe_bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }') | $ratio | $(megabytes "$peak_median") | $result (\"$outcome_box\") |")
  [ "${KEEP:-0}" = 1 ] || rm -rf "$(dirname "$tree")"
  native=""
  echo
done

echo "Payload $CONTENT, level ${LEVEL:-9}, build -j $JOBS:"
echo "| payload | build wall / peak memory apart from ld + ld's / cores busy | exe | work / native | installer peak memory | outcome |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${table[@]}"
