#!/usr/bin/env bash
# The passes of `qxupdate` over a payload of about 1 GiB: `check`, `generate`
# (which proves each resource against its source) and `record`, each timed
# with /usr/bin/time -v for its wall time and peak memory (medians of RUNS,
# after one untimed run of each that fills the page cache). The payload is
# made here from files that Debian packages put on the machine: Wine's 32-bit
# PE files one after another as Quorvelle.exe (400 MiB), two archives of the
# licences (200 MiB each), and a rebuild of a 300 MiB font archive from the
# installed one by a 100 MiB patch file. The resources are compressed once at
# level 1: the level does not matter to these passes. QXUPDATE names the
# program to time (by default BUILD's); the sha256 of each pass's output is
# printed so that two programs can be compared. The payload and resources
# stay in WORK (BUILD/qxupdate-passes, about 2.6 GB) for the next run.
# Prints figures; asserts nothing. Run by scripts/bench.sh with BUILD set to an optimised host build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/bench}
WORK=${WORK:-$BUILD/qxupdate-passes}
RUNS=${RUNS:-3}
MIB=1048576

tools=$(realpath -m "$BUILD/tools")
qxf=$tools/qxf/qxf
qxpack=$tools/qxpack/qxpack
qxupdate=$(realpath -m "${QXUPDATE:-$tools/qxupdate/qxupdate}")
for program in "$qxf" "$qxpack" "$qxupdate"; do
  [ -x "$program" ] || { echo "qxupdate_passes.sh: $program is missing; build $BUILD first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "qxupdate_passes.sh: /usr/bin/time is missing (the time package)" >&2; exit 1; }
source bench/lib/corpus.sh
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0}

repeat_files() { while cat "$@"; do :; done; }
pe_files() {
  local file
  while :; do
    for file in /usr/lib/i386-linux-gnu/wine/i386-windows/*.dll; do
      [ "$(od -An -tx1 -j"$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')" -N6 "$file" | tr -d ' ')" = "504500004c01" ] &&
        { cat "$file" || return 0; }
    done
  done
}
texts() { repeat_files /usr/share/common-licenses/*; }
archive_of() {  # ARCHIVE DIR NAME...
  local archive=$1 dir=$2
  shift 2
  rm -f "$archive"
  (cd "$dir" && "$qxf" create "$archive" "$@" >/dev/null)
}

payload=$(realpath -m "$WORK/payload")
resources=$(realpath -m "$WORK/resources")
out=$(realpath -m "$WORK/out")
if [ ! -f "$payload/made" ]; then
  echo "Making the payload in $payload"
  rm -rf "$payload" "$resources"
  mkdir -p "$payload/patch" "$payload/base" "$payload/staging"
  corpus_cut_to $((400 * MIB)) "$payload/Quorvelle.exe" pe_files
  corpus_cut_to $((600 * MIB)) "$payload/staging/fonts" repeat_files /usr/share/wine/fonts/*.fon
  staging=$payload/staging
  for name in English German; do
    mkdir -p "$staging/$name"
    corpus_cut_to $((200 * MIB)) "$staging/$name/QuorvelleText.qxText" texts
    [ "$name" = German ] && printf 'Deutsch' | dd of="$staging/$name/QuorvelleText.qxText" conv=notrunc status=none
    archive_of "$payload/$name.qxf" "$staging/$name" QuorvelleText.qxText
  done
  mkdir -p "$staging/Fonts"
  for part in am10pt.f:0 am12pt.f:100 ben12PT.f:200; do
    dd if="$staging/fonts" of="$staging/Fonts/${part%:*}" bs=$MIB skip="${part#*:}" count=100 status=none
  done
  archive_of "$payload/base/Fonts.qxf" "$staging/Fonts" am10pt.f am12pt.f ben12PT.f
  tail -c $((100 * MIB)) "$staging/fonts" >"$payload/patch/am12pt.f"
  rm -rf "$staging"
  cat >"$payload/update.toml" <<'EOF'
version = "1.1.0"
base_versions = ["1.0.0"]

[[entry]]
action = "extract decoded"
name = "Quorvelle.exe"
source = "Quorvelle.exe"

[[entry]]
action = "extract decoded"
name = "English.qxf"
source = "English.qxf"

[[entry]]
action = "extract decoded"
name = "German.qxf"
source = "German.qxf"

[[entry]]
action = "queue patch decoded"
name = "am12pt.f"
source = "patch/am12pt.f"

[[entry]]
action = "rebuild"
name = "Fonts.qxf"
base = "base/Fonts.qxf"

[[entry]]
action = "delete"
name = "am12pt.f"

[[entry]]
action = "set version"
key = 'SOFTWARE\Tavistrand\Quorvelle'
value = "Version"
EOF
  touch "$payload/made"
fi
description=$payload/update.toml
if [ ! -f "$resources/made" ]; then
  echo "Compressing the resources at level 1 into $resources"
  rm -rf "$resources"
  mkdir -p "$resources"
  "$qxupdate" table "$description" | sed -n 's/.*resource \([0-9]*\) from \(.*\)$/\1 \2/p' |
    while read -r number source; do
      "$qxpack" compress -1 -f "$payload/$source" "$resources/$number.res"
    done
  # Stands for the installer: a program part, then the resources.
  { head -c 75029 /usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll; cat "$resources"/*.res; } >"$resources/exe"
  touch "$resources/made"
fi
sources=0
for file in "$payload/Quorvelle.exe" "$payload/English.qxf" "$payload/German.qxf" "$payload/patch/am12pt.f" \
            "$payload/base/Fonts.qxf"; do
  sources=$((sources + $(stat -c %s "$file")))
done
echo "Payload: $sources bytes of sources and base, $(du -cb "$resources"/*.res | tail -1 | cut -f1) of resources"
echo "Program: $qxupdate"
mkdir -p "$out"
export qxupdate description resources out

check() { "$qxupdate" check "$description"; }
generate() {
  "$qxupdate" generate "$description" --name update.toml --table "$out/table.cpp" --resources "$resources" \
              --rc "$out/payload.rc"
  cat "$out/table.cpp" "$out/payload.rc"
}
record() {
  "$qxupdate" record "$description" --name update.toml --resources "$resources" --exe "$resources/exe" \
              --record "$out/record.txt" --sums "$out/sums.txt"
  cat "$out/record.txt" "$out/sums.txt"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "Load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-9s %9s %12s  %s\n' pass "wall s" "peak MB" "sha256 of the output (without paths)"
for pass in check generate record; do
  "$pass" >/dev/null
  walls=() peaks=()
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -v -o "$out/time" bash -c "$(declare -f "$pass"); $pass" >"$out/$pass.out"
    walls+=("$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out/time" |
               awk -F: '{ print $(NF - 1) * 60 + $NF }')")
    peaks+=("$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out/time")")
  done
  wall=$(printf '%s\n' "${walls[@]}" | median)
  peak=$(printf '%s\n' "${peaks[@]}" | median)
  sum=$(sed "s|$payload|PAYLOAD|g; s|$resources|RESOURCES|g; s|$out|OUT|g" "$out/$pass.out" | sha256sum | cut -c1-16)
  printf '%-9s %9.2f %12.1f  %s\n' "$pass" "$wall" "$(awk -v k="$peak" 'BEGIN { print k / 1000 }')" "$sum"
done
