#!/usr/bin/env bash
# Runs every test: the host unit tests, tool tests and short fuzz runs under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows build and
# its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}

# Assertions stay on: the code's own invariants are checked while the tests run.
cmake -S . -B build/host -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
      -DQV_SANITIZE=ON -DQV_FUZZ=ON -DQV_BENCH=OFF >/dev/null
cmake --build build/host -j "$jobs"
ctest --test-dir build/host --output-on-failure -j "$jobs"

scripts/build-win32.sh
ctest --test-dir build/win32 --output-on-failure
