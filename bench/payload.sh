#!/usr/bin/env bash
# Payload codec figures beside lz4 and gzip, on a corpus built here from files
# that Debian packages put on the machine (bench/lib/corpus.sh; nothing of it
# is kept in the repository), each cut to the size of the shipped payload file
# it stands for, and all of them repeated to 40 MB. Prints figures and
# whether each target is met; asserts nothing. Run by scripts/bench.sh with
# BUILD set to an optimised build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/bench}
QXPACK=$(realpath -m "$BUILD/tools/qxpack/qxpack")
BENCH=$(realpath -m "$BUILD/bench/bench_decode")
RUNS=${RUNS:-7}                    # decoding runs
COMPRESS_RUNS=${COMPRESS_RUNS:-3}  # compression runs
LARGE_MB=${LARGE_MB:-200}          # the large input of level 9 in blocks
THREADS=${THREADS:-0}              # qxpack -T for it (0: one per core)
for program in "$QXPACK" "$BENCH"; do
  [ -x "$program" ] || { echo "payload.sh: $program is missing; build $BUILD first" >&2; exit 1; }
done
for tool in lz4 gzip /usr/bin/time; do
  command -v $tool >/dev/null || { echo "payload.sh: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(realpath -m "$BUILD/payload-corpus")
rm -rf "$work"
mkdir -p "$work"

source bench/lib/corpus.sh
repeat_files() { while cat "$@"; do :; done; }

corpus_exe "$work/exe"
corpus_fonts 333652 "$work/fonts"
corpus_text english 44438 "$work/english"
corpus_text uk 44446 "$work/uk"
corpus_text german 53029 "$work/german"
corpus_text italian 50321 "$work/italian"
files=(exe fonts english uk german italian)
(cd "$work" && corpus_cut_to 40000000 corpus repeat_files "${files[@]}")
echo "corpus in $work: exe = $(basename "$corpus_pe_source"), fonts = $corpus_font_count .fon files; corpus = the six repeated to 40 MB"
echo

seconds_of() {  # runs the command once, prints its wall-clock seconds
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
}
median_seconds() {  # median of MEDIAN_RUNS runs
  local times=() runs=${MEDIAN_RUNS:-$RUNS}
  for _ in $(seq "$runs"); do times+=("$(seconds_of "$@")"); done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
mbps() { awk -v bytes="$1" -v s="$2" 'BEGIN { printf "%.1f", bytes / s / 1e6 }'; }

# 1. In-process: every level of the encoder and the decoders, per file.
(cd "$work" && "$BENCH" --levels "${files[@]}" corpus)
echo

# 2. Output sizes of the tools, per file.
printf 'Output bytes of the tools (whole files)\n%-9s %9s' file input
for level in 1 2 3 4 5 6 7 8 9; do printf ' %9s' "qxpack-$level"; done
printf ' %9s %9s %9s\n' "lz4 -1" "lz4 -12" "gzip -9"
for file in "${files[@]}" corpus; do
  input=$work/$file
  printf '%-9s %9d' "$file" "$(stat -c %s "$input")"
  for level in 1 2 3 4 5 6 7 8 9; do
    "$QXPACK" compress -f -$level "$input" "$input.$level.qxp"
    printf ' %9d' "$(stat -c %s "$input.$level.qxp")"
  done
  lz4 -q -f -1 "$input" "$input.1.lz4"
  lz4 -q -f -12 "$input" "$input.12.lz4"
  gzip -9 -c "$input" >"$input.gz"
  printf ' %9d %9d %9d\n' "$(stat -c %s "$input.1.lz4")" "$(stat -c %s "$input.12.lz4")" "$(stat -c %s "$input.gz")"
done
echo

# 3. Whole-process compression of the 40 MB corpus.
corpus=$work/corpus
total=$(stat -c %s "$corpus")
MEDIAN_RUNS=$COMPRESS_RUNS
printf 'Whole-process compression of the corpus (%d bytes), median of %d runs\n' "$total" "$COMPRESS_RUNS"
printf '%-10s %12s %10s %8s\n' tool bytes seconds MB/s
for level in 1 2 3 4 5 6 7 8 9; do
  s=$(median_seconds "$QXPACK" compress -f -$level "$corpus" "$corpus.$level.qxp")
  printf '%-10s %12d %10s %8s\n' "qxpack -$level" "$(stat -c %s "$corpus.$level.qxp")" "$s" "$(mbps "$total" "$s")"
  eval "speed_$level=$(mbps "$total" "$s")"
done
s=$(median_seconds lz4 -q -f -1 "$corpus" "$corpus.1.lz4")
printf '%-10s %12d %10s %8s\n' "lz4 -1" "$(stat -c %s "$corpus.1.lz4")" "$s" "$(mbps "$total" "$s")"
s=$(median_seconds lz4 -q -f -12 "$corpus" "$corpus.12.lz4")
printf '%-10s %12d %10s %8s\n' "lz4 -12" "$(stat -c %s "$corpus.12.lz4")" "$s" "$(mbps "$total" "$s")"
s=$(median_seconds sh -c 'gzip -9 -c "$1" >"$1.gz"' sh "$corpus")
printf '%-10s %12d %10s %8s\n' "gzip -9" "$(stat -c %s "$corpus.gz")" "$s" "$(mbps "$total" "$s")"
echo

# 4. Whole-process decoding of the corpus to a file.
MEDIAN_RUNS=$RUNS
printf 'Whole-process decoding of the corpus to a file, median of %d runs\n' "$RUNS"
# qxpack puts OUT in place through a temporary and a durable rename; to
# standard output it writes the file as lz4 -d does, without that step.
ours=$(median_seconds "$QXPACK" decompress -f "$corpus.9.qxp" "$corpus.out")
cmp -s "$corpus.out" "$corpus" || { echo "payload.sh: qxpack does not round-trip the corpus" >&2; exit 1; }
plain=$(median_seconds sh -c '"$1" decompress "$2" - >"$3"' sh "$QXPACK" "$corpus.9.qxp" "$corpus.out")
cmp -s "$corpus.out" "$corpus" || { echo "payload.sh: qxpack does not round-trip the corpus" >&2; exit 1; }
theirs=$(median_seconds lz4 -q -d -f "$corpus.12.lz4" "$corpus.out")
# lz4 -d leaves the file unsynced; the same followed by a sync of OUT is the
# fair figure beside the durable replace.
synced=$(median_seconds sh -c 'lz4 -q -d -f "$1" "$2" && sync "$2"' sh "$corpus.12.lz4" "$corpus.out")
printf '%-34s %10s s %8s MB/s\n' "qxpack decompress IN OUT (-9)" "$ours" "$(mbps "$total" "$ours")"
printf '%-34s %10s s %8s MB/s\n' "qxpack decompress IN - >OUT (-9)" "$plain" "$(mbps "$total" "$plain")"
printf '%-34s %10s s %8s MB/s\n' "lz4 -d -f IN OUT (-12)" "$theirs" "$(mbps "$total" "$theirs")"
printf '%-34s %10s s %8s MB/s\n' "lz4 -d -f IN OUT; sync OUT (-12)" "$synced" "$(mbps "$total" "$synced")"
echo

# 5. Level 9 in blocks on all cores against the single stream, on the corpus
# and on a large input of shared libraries.
corpus_cut_to $((LARGE_MB * 1000000)) "$work/large" \
  cat /usr/lib/x86_64-linux-gnu/*.so* /usr/lib/i386-linux-gnu/wine/i386-windows/*.dll
printf 'Level 9 in blocks (-T %s) and as one stream (--single-stream), one run each\n' "$THREADS"
printf '%-8s %-7s %12s %10s %8s %11s %10s\n' input form bytes seconds "cores" "peak MB" "vs one"
for file in corpus large; do
  input=$work/$file
  for form in blocks one; do
    options="-T $THREADS"
    [ $form = one ] && options=--single-stream
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$QXPACK" compress -f -9 $options "$input" "$input.$form.qxp"
    read -r wall user sys peak <"$work/time"
    eval "size_${file}_$form=$(stat -c %s "$input.$form.qxp")"
    eval "size=\$size_${file}_$form"
    printf '%-8s %-7s %12d %10s %8s %11d' "$file" "$form" "$size" "$wall" \
      "$(awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN { printf "%.1f", (u + s) / w }')" $((peak / 1000))
    if [ $form = one ]; then
      eval "blocks=\$size_${file}_blocks"
      printf ' %+9.4f %%' "$(awk -v a="$blocks" -v b="$size" 'BEGIN { print (a / b - 1) * 100 }')"
    fi
    echo
  done
  cmp -s <("$QXPACK" decompress "$input.blocks.qxp" -) "$input" ||
    { echo "payload.sh: level 9 in blocks does not round-trip $file" >&2; exit 1; }
done
echo "(vs one: how much larger the blocks' output is than the single stream's)"
echo

# Targets.
verdict() { if [ "$1" = 1 ]; then echo met; else echo "not met"; fi; }
size1=$(stat -c %s "$corpus.1.qxp")
size9=$(stat -c %s "$corpus.9.qxp")
echo "Targets (corpus):"
echo "  whole-process decoding at least as fast as lz4 -d: $(verdict "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print (a <= b) }')")" \
     "($(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", b / a }') x lz4 -d; to standard output" \
     "$(awk -v a="$plain" -v b="$theirs" 'BEGIN { printf "%.2f", b / a }') x; beside lz4 -d with a sync" \
     "$(awk -v a="$ours" -v b="$synced" 'BEGIN { printf "%.2f", b / a }') x)"
echo "  in-process decoding at least half as fast as LZ4_decompress_safe: see the target column of the decoding table"
echo "  level 9 at 5 MB/s or more: $(verdict "$(awk -v s="$speed_9" 'BEGIN { print (s >= 5) }')") ($speed_9 MB/s)"
echo "  level 1 at 100 MB/s or more: $(verdict "$(awk -v s="$speed_1" 'BEGIN { print (s >= 100) }')") ($speed_1 MB/s)"
for file in corpus large; do
  eval "a=\$size_${file}_blocks b=\$size_${file}_one"
  echo "  level 9 in blocks within 0.1 % of one stream ($file): $(verdict "$(awk -v a="$a" -v b="$b" 'BEGIN { print (a <= 1.001 * b) }')")" \
       "($(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (a / b - 1) * 100 }') % larger)"
done
echo "  level 1 within 10 % of level 9: $(verdict "$(awk -v a="$size1" -v b="$size9" 'BEGIN { print (a <= 1.1 * b) }')")" \
     "($(awk -v a="$size1" -v b="$size9" 'BEGIN { printf "%.1f", (a / b - 1) * 100 }') % larger)"
