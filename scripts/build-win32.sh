#!/usr/bin/env bash
# Builds the Windows programs with the mingw-w64 i686 cross compiler into
# build/win32. The banner's date and time come from the last commit, so two
# builds of one commit are identical byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win32 -j "$(nproc)"
