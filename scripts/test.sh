#!/usr/bin/env bash
# Runs every test: the host unit tests, tool tests and short fuzz runs under
# AddressSanitizer and UndefinedBehaviorSanitizer (clang), the host unit and
# tool tests again from a g++ build, then the Windows build and its tests
# under Wine.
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

# The second compiler: what the language leaves unspecified (the order in
# which arguments are evaluated, for one) differs between the two.
cmake -S . -B build/host-gcc -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" -DQV_BENCH=OFF >/dev/null
cmake --build build/host-gcc -j "$jobs"
ctest --test-dir build/host-gcc --output-on-failure -j "$jobs"

scripts/build-win32.sh
ctest --test-dir build/win32 --output-on-failure
