#!/usr/bin/env bash
# Builds the Windows programs with the mingw-w64 i686 cross compiler into
# build/win32, with the payload compressed by the host qxpack (built first,
# into build/tools). The banner's date and time come from the last commit, so
# two builds of one commit are identical byte for byte.
#
#   QV_UPDATE=FILE scripts/build-win32.sh   builds the update that the
#   description FILE describes (default: resources/update.toml, the shipped
#   update, whose files are the demo payload). `build/tools/tools/qxupdate/
#   qxupdate check FILE` checks a description without building.
#
#   QV_PAYLOAD_DIR=DIR scripts/build-win32.sh   takes the description's
#   @demo/ sources from DIR (for the shipped description: Quorvelle.exe,
#   Fonts.qxf, English.qxf, UK.qxf, German.qxf, Italian.qxf) instead of the
#   demo payload.
#
#   Every build writes QuorvelleUpdate.record.txt and QuorvelleUpdate.sha256
#   beside the exe: what it carries and the checksums of the files it writes
#   and of the entries of the archives it rebuilds.
#
#   QV_SIGN_PKCS12=FILE QV_SIGN_PASSWORD_FILE=FILE scripts/build-win32.sh
#   signs QuorvelleUpdate.exe with the certificate and key in the PKCS#12
#   FILE, whose password is the first line of the second FILE. Without them
#   the exe is unsigned, and the build says so. A build of the demo payload
#   is not signed unless QV_SIGN_DEMO=ON.
set -euo pipefail
# Paths given relative to where the script is started from.
payload_dir=""
if [ -n "${QV_PAYLOAD_DIR:-}" ]; then
  payload_dir=$(cd "$QV_PAYLOAD_DIR" && pwd)
fi
absolute() { [ -z "$1" ] || realpath -m "$1"; }
update=$(absolute "${QV_UPDATE:-}")
sign_pkcs12=$(absolute "${QV_SIGN_PKCS12:-}")
sign_password_file=$(absolute "${QV_SIGN_PASSWORD_FILE:-}")

cd "$(dirname "$0")/.."
scripts/install-deps.sh
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
jobs=$(nproc)

cmake -S . -B build/tools -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=OFF >/dev/null
cmake --build build/tools -j "$jobs" --target qxpack qxf qxupdate

cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
      -DCMAKE_BUILD_TYPE=Release -DQV_HOST_TOOLS="$PWD/build/tools/tools" \
      -DQV_UPDATE="$update" -DQV_PAYLOAD_DIR="$payload_dir" -DQV_SIGN_PKCS12="$sign_pkcs12" \
      -DQV_SIGN_DEMO="${QV_SIGN_DEMO:-OFF}" \
      -DQV_SIGN_PASSWORD_FILE="$sign_password_file" >/dev/null
cmake --build build/win32 -j "$jobs"
