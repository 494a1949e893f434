#!/usr/bin/env bash
# Runs every libFuzzer target (or those named) for ten million executions or
# an hour each, whichever ends first, under AddressSanitizer and
# UndefinedBehaviorSanitizer, at most four at a time. Each run starts from the
# target's corpus in tests/fuzz/corpus/ and keeps what it adds in
# build/fuzz/deep/<target>/; an input that fails is written there as
# crash-*, leak-*, timeout-* or oom-*. Prints each target's executions, time
# and findings; exits 1 when any target found something.
#
#   scripts/fuzz-deep.sh [TARGET...]     # targets: decode round_trip archive_verify paths
#
# QV_FUZZ_RUNS, QV_FUZZ_SECONDS and QV_FUZZ_JOBS change the three limits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
runs=${QV_FUZZ_RUNS:-10000000}
seconds=${QV_FUZZ_SECONDS:-3600}
parallel=${QV_FUZZ_JOBS:-4}
build=build/fuzz
deep=$build/deep

# Assertions stay on, as in the test command.
cmake -S . -B $build -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
      -DQV_SANITIZE=ON -DQV_FUZZ=ON -DQV_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
  done
fi
programs=()
for name in "${targets[@]}"; do programs+=("fuzz_$name"); done
cmake --build $build -j "$parallel" --target "${programs[@]}"

run() {
  local name=$1 work=$deep/$1
  mkdir -p "$work/found"
  local start=$SECONDS
  "$build/tests/fuzz/fuzz_$name" -runs="$runs" -max_total_time="$seconds" -timeout=60 \
      -rss_limit_mb=2048 -use_value_profile=1 -print_final_stats=1 \
      -artifact_prefix="$work/found/" "$work/corpus" "tests/fuzz/corpus/$name" \
      >"$work/log" 2>&1 || true
  echo $((SECONDS - start)) >"$work/seconds"
}

for name in "${targets[@]}"; do
  rm -rf "${deep:?}/$name"
  mkdir -p "$deep/$name/corpus"
done
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
  run "$name" &
  running=$((running + 1))
done
wait

status=0
for name in "${targets[@]}"; do
  work=$deep/$name
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  found=$(find "$work/found" -type f | sort)
  printf '%-15s %10s executions in %5s s' "$name" "${executions:-?}" "$(cat "$work/seconds")"
  if [ -n "$found" ]; then
    printf ', found:\n'
    printf '    %s\n' $found
    status=1
  elif [ -z "$executions" ]; then
    printf ', did not finish: see %s\n' "$work/log"
    status=1
  else
    printf ', nothing found\n'
  fi
done
exit $status
