#!/usr/bin/env bash
# Builds the last commit twice, each time in a fresh clone of its own
# (build/reproduce/a and build/reproduce/b), and compares what ships:
# QuorvelleUpdate.exe, the QuorvelleUpdate.exe.debug beside it, and the record
# of what ships with its checksum file. Prints
# their SHA-256; exit status 1 when the two builds differ.
#
#   QV_SIGN_PKCS12=FILE QV_SIGN_PASSWORD_FILE=FILE scripts/check-reproducible.sh
#   signs both builds with that certificate and key.
set -euo pipefail
absolute() { [ -z "$1" ] || realpath -m "$1"; }
export QV_SIGN_PKCS12=$(absolute "${QV_SIGN_PKCS12:-}")
export QV_SIGN_PASSWORD_FILE=$(absolute "${QV_SIGN_PASSWORD_FILE:-}")
cd "$(dirname "$0")/.."
[ -z "$(git status --porcelain)" ] || echo "note: the uncommitted changes are not built" >&2

root=$PWD/build/reproduce
rm -rf "$root"
mkdir -p "$root"
for side in a b; do
  git clone -q --no-hardlinks . "$root/$side"
  if ! (cd "$root/$side" && scripts/build-win32.sh) >"$root/$side.log" 2>&1; then
    echo "build $side failed; see $root/$side.log" >&2
    exit 1
  fi
  grep -h "QuorvelleUpdate.exe: " "$root/$side.log"
done

status=0
for file in QuorvelleUpdate.exe QuorvelleUpdate.exe.debug QuorvelleUpdate.record.txt QuorvelleUpdate.sha256; do
  sums=()
  for side in a b; do
    sum=$(sha256sum "$root/$side/build/win32/src/$file" | cut -d' ' -f1)
    sums+=("$sum")
    echo "$sum  $side/build/win32/src/$file"
  done
  [ "${sums[0]}" = "${sums[1]}" ] || { echo "differ: $file" >&2; status=1; }
done
[ $status -eq 0 ] && echo "the two builds are identical"
exit $status
