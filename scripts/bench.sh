#!/usr/bin/env bash
# Builds an optimised host build and prints the benchmark figures: every
# bench/*.sh in turn (bench/update.sh makes a Windows build of its own, in
# build/bench-win32). Nothing here is asserted.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j "$(nproc)"
for script in bench/*.sh; do
  [ -e "$script" ] || continue
  echo "== $script"
  BUILD=build/bench "$script"
done
