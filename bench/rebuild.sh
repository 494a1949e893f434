#!/usr/bin/env bash
# The rebuild of a large archive with one small patch file, beside
# `cp --reflink=never` and `sync` of the same archive, in the same run: wall
# time, throughput over the archive's bytes, and peak memory of each, for two
# archive sizes with the same number of entries. Figures only.
#
# A rebuild also frees the old archive's blocks when the new one takes its
# name, which a copy never does; on a file system mounted with online discard
# that is slow. The "rm+sync" line times the same freeing for a file of the
# same size, so that its share of the rebuild's time can be seen.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/bench}
program=$BUILD/bench/bench_rebuild
entries=${ENTRIES:-20000}
sizes=${SIZES:-"256 1024"}
rounds=${ROUNDS:-3}
work=$(mktemp -d "$PWD/$BUILD/rebuild-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

measure() {  # prints "seconds peak_kib" for the command
  local log
  log=$(mktemp)
  /usr/bin/time -v "$@" 2>"$log" >/dev/null
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i] }
              /Maximum resident set size/ { m = $2 } END { printf "%.3f %d\n", s, m }' "$log"
  rm -f "$log"
}

printf '%-6s %-8s %10s %10s %10s %10s %8s\n' MiB what best_s MiB/s peak_KiB ratio ""
for mib in $sizes; do
  "$program" make "$work" "$mib" "$entries"
  bytes=$(stat -c %s "$work/Big.qxf")
  sync
  best_cp=""; best_rb=""; best_rm=""; peak_cp=0; peak_rb=0
  for _ in $(seq "$rounds"); do
    rm -f "$work/copy.qxf"
    read -r s m < <(measure sh -c "cp --reflink=never '$work/Big.qxf' '$work/copy.qxf' && sync")
    [ -z "$best_cp" ] || awk "BEGIN{exit !($s < $best_cp)}" && best_cp=$s
    [ "$m" -gt "$peak_cp" ] && peak_cp=$m
    read -r s m < <(measure sh -c "rm '$work/copy.qxf' && sync")
    [ -z "$best_rm" ] || awk "BEGIN{exit !($s < $best_rm)}" && best_rm=$s
    read -r s m < <(measure "$program" rebuild "$work")
    [ -z "$best_rb" ] || awk "BEGIN{exit !($s < $best_rb)}" && best_rb=$s
    [ "$m" -gt "$peak_rb" ] && peak_rb=$m
  done
  rm -f "$work/copy.qxf"
  awk -v mib="$mib" -v b="$bytes" -v c="$best_cp" -v r="$best_rb" -v d="$best_rm" -v pc="$peak_cp" -v pr="$peak_rb" 'BEGIN {
    printf "%-6s %-8s %10.3f %10.1f %10d\n", mib, "cp+sync", c, b / 1048576 / c, pc
    printf "%-6s %-8s %10.3f\n", mib, "rm+sync", d
    printf "%-6s %-8s %10.3f %10.1f %10d %10.2f  (rebuild / cp+sync throughput)\n", mib, "rebuild", r, b / 1048576 / r, pr, c / r
    printf "%-6s %-8s %10s %10s %10s %10.2f  (rebuild / (cp+sync + rm+sync))\n", mib, "", "", "", "", (c + d) / r
  }'
  rm -f "$work"/Big.qxf "$work"/e0.f
done
