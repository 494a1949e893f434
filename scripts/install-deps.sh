#!/usr/bin/env bash
# Installs the Debian packages that the builds and tests need, when they are missing.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }

packages=(cmake make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libtomlplusplus-dev libssl-dev
          zlib1g-dev libisal-dev libdeflate-dev liblz4-dev lz4 gzip g++-mingw-w64-i686 libz-mingw-w64-dev
          wine wine32:i386 fonts-wine xvfb x11-utils imagemagick time python3
          osslsigncode openssl)
for p in "${packages[@]}"; do have "$p" || need+=("$p"); done
[ ${#need[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
echo "installing: ${need[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
