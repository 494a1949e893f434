#!/usr/bin/env bash
# The update from one release of the game to the next in its three forms, at
# the shipped scale and a larger one. The two releases (1.1.0 and 1.2.0: a
# new executable, two changed and one new entry in Fonts.qxf, an unchanged
# English.qxf, a new Credits.txt, a removed readme.txt) are made by
# tests/e2e/release_pair.py from files that Debian packages put on the
# machine, at each scale of SCALES. The forms:
#   whole files  a description written here: every new or changed file
#                "extract decoded", every file gone "delete", "set version"
#   patch form   `qxupdate releases OLD NEW --installed 1.1.0 --version 1.2.0`
#   changed data the floor: `qxpack compress -9` of each new or changed file,
#                or of each new or changed entry of an archive that both
#                releases hold, summed, plus the program part of the patch
#                form's exe (scripts/exe-size.py)
# The first two are built into one Windows build (WIN32_BUILD, warmed with
# the shipped description first), each timed from its configuration to its
# linked exe, and run under Wine through the test robot over an installed
# 1.1.0 (the old release as the game directory), RUNS times each, from the
# robot's start to the outcome box as bench/update.sh times it; after every
# run the game directory is compared with the new release entry for entry
# and "Version" must read 1.2.0. Prints figures and whether the target is
# met; asserts nothing. Run by scripts/bench.sh with BUILD set to an
# optimised host build (for qxf, qxpack and qxupdate), or alone once that
# build exists.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/bench}
WIN32_BUILD=${WIN32_BUILD:-build/bench-win32-pair}
SCALES=${SCALES:-1 10}
RUNS=${RUNS:-5}
JOBS=${JOBS:-$(nproc)}
TARGET=1.05  # the patch form's exe at most this many times the changed data and the program part

fail() { echo "release_pair.sh: $*" >&2; exit 1; }
tools=$(realpath -m "$BUILD/tools")
qxf=$tools/qxf/qxf
qxpack=$tools/qxpack/qxpack
qxupdate=$tools/qxupdate/qxupdate
for program in "$qxf" "$qxpack" "$qxupdate"; do
  [ -x "$program" ] || fail "$program is missing; build $BUILD first"
done
for tool in wine Xvfb i686-w64-mingw32-g++ python3; do
  command -v $tool >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
source bench/lib/update_runs.sh  # run_timed, seconds_between, summary
WIN32_BUILD=$(realpath -m "$WIN32_BUILD")
windows=$WIN32_BUILD/build

compressed_size() { "$qxpack" compress -9 -c "$1" | wc -c; }

# The changed data alone between OLD and NEW: each new or changed file
# compressed, and of an archive in both, each new or changed entry.
changed_data() {
  local old=$1 new=$2 total=0 path name entry size offset
  for path in "$new"/*; do
    name=${path##*/}
    cmp -s "$path" "$old/$name" && continue
    if [[ $name == *.qxf ]] && [ -f "$old/$name" ]; then
      while IFS=$'\t' read -r entry size offset; do
        if "$qxf" list -1 "$old/$name" | grep -qixF -- "$entry" &&
           cmp -s <("$qxf" extract "$path" -O "$entry") <("$qxf" extract "$old/$name" -O "$entry"); then
          continue
        fi
        total=$(( total + $("$qxf" extract "$path" -O "$entry" | "$qxpack" compress -9 -c - | wc -c) ))
      done < <("$qxf" list --tsv "$path")
    else
      total=$(( total + $(compressed_size "$path") ))
    fi
  done
  echo "$total"
}

# The whole-file form's description for OLD and NEW, beside them.
whole_description() {
  local work=$1 path name
  {
    echo "# Every new or changed file of 1.2.0 whole, the file it no longer has deleted."
    echo 'version = "1.2.0"'
    for path in "$work"/new/*; do
      name=${path##*/}
      cmp -s "$path" "$work/old/$name" && continue
      printf '\n[[entry]]\naction = "extract decoded"\nname = "%s"\nsource = "new/%s"\n' "$name" "$name"
    done
    for path in "$work"/old/*; do
      name=${path##*/}
      [ -e "$work/new/$name" ] && continue
      printf '\n[[entry]]\naction = "delete"\nname = "%s"\n' "$name"
    done
    printf '\n[[entry]]\naction = "set version"\nkey = %s\nvalue = "Version"\n' "'SOFTWARE\\Tavistrand\\Quorvelle'"
  } >"$work/whole.toml"
}

# Builds the update of DESCRIPTION into the Windows build and copies its exe
# to OUT; prints the seconds from the configuration to the linked exe.
build_form() {
  local description=$1 out=$2 start end
  start=$EPOCHREALTIME
  cmake -S . -B "$windows" -DQV_UPDATE="$description" >/dev/null
  cmake --build "$windows" -j "$JOBS" --target QuorvelleUpdate >/dev/null
  end=$EPOCHREALTIME
  cp "$windows/src/QuorvelleUpdate.exe" "$out"
  seconds_between "$start" "$end"
}

program_part() { python3 scripts/exe-size.py "$1" | awk '$1 == "program" { print $3 }'; }

echo "Building the Windows programs in $windows (the shipped update first, untimed)"
cmake -S . -B "$windows" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release \
      -DQV_HOST_TOOLS="$tools" -DQV_UPDATE= >/dev/null
cmake --build "$windows" -j "$JOBS" --target QuorvelleUpdate robot demo_game demo_installation >/dev/null

QV_BUILD=$windows
source demo/wine_env.sh
WINEPREFIX=$WIN32_BUILD/bench-wine
GAME_REG=$WIN32_BUILD/installed-1.1.0.reg
cat >"$GAME_REG" <<'REG'
REGEDIT4

[-HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\DirectPlay\Applications\Quorvelle]
[-HKEY_LOCAL_MACHINE\SOFTWARE\Tavistrand\Quorvelle]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\DirectPlay\Applications\Quorvelle]
"CurrentDirectory"="C:\\Games\\Quorvelle\\"
"File"="Quorvelle.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Tavistrand\Quorvelle]
"Version"="1.1.0"
REG
export GAME_REG
trap demo_cleanup EXIT
demo_build
demo_start_xvfb 1024x768
game_dir=$WINEPREFIX/drive_c/Games/Quorvelle

# "yes", or "no" with what differs from the new release and the version.
pair_done() {
  local problems version
  problems=$(python3 tests/e2e/release_pair.py --compare "$game_dir" "$1" | head -n 3 | paste -sd ';' - || true)
  version=$(wine reg query 'HKLM\SOFTWARE\Tavistrand\Quorvelle' /v Version /reg:32 </dev/null 2>/dev/null |
            tr -d '\r' | awk '$1 == "Version" { print $3 }')
  [ "$version" = "1.2.0" ] || problems="${problems:+$problems; }Version ${version:-absent}"
  if [ -z "$problems" ]; then echo yes; else echo "no ($problems)"; fi
}

# RUNS timed runs of EXE over the old release; prints the median seconds to
# the outcome box and how many runs left the new release.
time_form() {
  local exe=$1 new=$2 times=() done_runs=0 seconds box status boxes
  demo_reset N
  run_timed "$exe" >/dev/null  # warm-up
  for _ in $(seq "$RUNS"); do
    demo_reset N
    IFS=$'\t' read -r seconds box status boxes <<<"$(run_timed "$exe")"
    times+=("$box")
    [ "$(pair_done "$new")" = yes ] && done_runs=$((done_runs + 1))
  done
  read -r median _ _ <<<"$(summary "${times[@]}")"
  printf '%s\t%d\t%s\n' "$median" "$done_runs" "$boxes"
}

row() { printf '%-13s %12s %12s %12s %8s %8s  %s\n' "$@"; }
first=yes
for scale in $SCALES; do
  work=$WIN32_BUILD/scale-$scale
  echo
  echo "== Scale $scale: making the two releases in $work"
  python3 tests/e2e/release_pair.py --qxf "$qxf" --scale "$scale" "$work"
  for release in old new; do
    printf '  %s:' "$release"
    for path in "$work/$release"/*; do printf ' %s %s' "${path##*/}" "$(stat -c %s "$path")"; done
    echo
  done
  whole_description "$work"
  rm -rf "$work/patch"
  "$qxupdate" releases "$work/old" "$work/new" --installed 1.1.0 --version 1.2.0 --out "$work/patch" |
    sed 's/^/  qxupdate releases: /'
  changed=$(changed_data "$work/old" "$work/new")

  whole_build=$(build_form "$work/whole.toml" "$work/whole.exe")
  patch_build=$(build_form "$work/patch/update.toml" "$work/patch.exe")
  part=$(program_part "$work/patch.exe")
  GAME_SOURCE=$work/old
  export GAME_SOURCE
  if [ $first = yes ]; then demo_install N; first=no; fi
  echo "  Load average before the timed runs: $(cut -d' ' -f1-3 /proc/loadavg)"
  IFS=$'\t' read -r whole_box whole_done whole_seen <<<"$(time_form "$work/whole.exe" "$work/new")"
  IFS=$'\t' read -r patch_box patch_done patch_seen <<<"$(time_form "$work/patch.exe" "$work/new")"

  floor=$(( changed + part ))
  patch_size=$(stat -c %s "$work/patch.exe")
  whole_size=$(stat -c %s "$work/whole.exe")
  ratio=$(awk -v p="$patch_size" -v f="$floor" 'BEGIN { printf "%.3f", p / f }')
  met=$(awk -v r="$ratio" -v t="$TARGET" 'BEGIN { print (r <= t) ? "met" : "not met" }')
  row form "exe bytes" payload "program part" build box "update done; last box"
  row "whole files" "$whole_size" $(( whole_size - $(program_part "$work/whole.exe") )) \
      "$(program_part "$work/whole.exe")" "$whole_build" "$whole_box" "$whole_done of $RUNS; ${whole_seen:0:30}"
  row "patch form" "$patch_size" $(( patch_size - part )) "$part" "$patch_build" "$patch_box" \
      "$patch_done of $RUNS; ${patch_seen:0:30}"
  row "changed data" "$floor" "$changed" "$part" - - "qxpack -9 of each changed file and entry, and the program part"
  echo "  build: seconds from the configuration to the linked exe; box: median seconds from the robot's start"
  echo "  to the outcome box over an installed 1.1.0, $RUNS runs"
  echo "  patch form / whole files: $(awk -v p="$patch_size" -v w="$whole_size" 'BEGIN { printf "%.3f", p / w }')"
  echo "  patch form / (changed data + program part): $ratio (target at most $TARGET: $met)"
done
