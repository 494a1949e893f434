#!/usr/bin/env bash
# Tries an update before it ships: builds the installer from a description
# (scripts/build-win32.sh with QV_UPDATE), then runs it under Wine, in a
# prefix of its own (build/try-wine), against a copy of a game directory of
# the previous version registered as an installed game, and prints what
# scripts/demo.sh prints (list lines, the outcome box, each game file and the
# "Version" value before and after), then checks the game directory against
# the checksum file that the build wrote beside the exe.
#
#   scripts/try.sh [--update FILE] [--game DIR] [--file NAME] [--installed VERSION]
#
#   --update FILE        the description (default: resources/update.toml)
#   --game DIR           the game directory of the previous version, copied
#                        to C:\Games\Quorvelle\ (default: the demo installation)
#   --file NAME          the game's executable as the registry names it
#                        (default: Quorvelle.exe)
#   --installed VERSION  the installed version in the registry (default: 1.0.0)
#
# QV_PAYLOAD_DIR=DIR takes the description's @demo/ sources from DIR, as the
# build does. Your DIR is only read: the run works on its copy.
set -euo pipefail
update="" game="" file="Quorvelle.exe" installed="1.0.0"
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --update) update=$(realpath -m "$2") ;;
    --game) game=$(realpath -m "$2") ;;
    --file) file=$2 ;;
    --installed) installed=$2 ;;
    *) usage ;;
  esac
  shift 2
done
[ -z "$game" ] || [ -d "$game" ] || { echo "try.sh: $game is not a directory" >&2; exit 2; }
case "$file$installed" in
  *[\"\\]*|*$'\n'*) echo "try.sh: --file and --installed take no quotes, backslashes or newlines" >&2; exit 2 ;;
esac

source "$(dirname "$0")/../demo/wine_env.sh"
export WINEPREFIX=$demo_root/build/try-wine
trap demo_cleanup EXIT
QV_UPDATE=$update demo_build

GAME_SOURCE=${game:-$installation}
GAME_REG=$(mktemp)
trap 'demo_cleanup; rm -f "$GAME_REG"' EXIT
cat >"$GAME_REG" <<REG
REGEDIT4

[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectPlay\\Applications\\Quorvelle]
[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavistrand\\Quorvelle]

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectPlay\\Applications\\Quorvelle]
"CurrentDirectory"="C:\\\\Games\\\\Quorvelle\\\\"
"File"="$file"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavistrand\\Quorvelle]
"Version"="$installed"
REG
export GAME_SOURCE GAME_REG

demo_install_for_display
echo "Trying the update from ${update:-resources/update.toml} over ${game:-the demo installation}" \
     "(\"$file\", version $installed)"
echo

status=0
demo_run || status=$?

sums=${exe%.exe}.sha256
echo
echo "The game directory against $(basename "$sums"):"
if (cd "$WINEPREFIX/drive_c/Games/Quorvelle" && sha256sum --strict -c "$sums"); then
  echo "every file that the update writes is in place, byte for byte"
else
  echo "the game directory does not match what the update writes" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
