#!/usr/bin/env bash
# Builds an optimised host build and prints the benchmark figures: every
# bench/*.sh in turn. Nothing here is asserted.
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
