#!/usr/bin/env bash
# Tries an update before it ships: runs the installer of a Windows build as
# the build left it, signed or not (by default build/win32's, the exe that
# ships), under Wine, in a prefix of its own, against a copy of a game
# directory of the previous version registered as an installed game, and
# prints what scripts/demo.sh prints (list lines, the outcome box, each game
# file and the "Version" value before and after), then checks the game
# directory against the checksum file that the build wrote beside the exe
# (qxf check: each file byte for byte, each rebuilt archive entry by entry).
# It builds nothing, so that a signed build stays as it is: build first, e.g.
# QV_UPDATE=FILE scripts/build-win32.sh, with the signing settings when the
# exe is to ship.
#
#   scripts/try.sh [--build DIR] [--update FILE] [--game DIR] [--file NAME]
#                  [--installed VERSION] [--prefix DIR] [--expect DIR]
#
#   --build DIR          the Windows build whose installer is tried
#                        (default: build/win32)
#   --update FILE        the description that the build must have been made
#                        from, as its record says (default: the one it was)
#   --game DIR           the game directory of the previous version, copied
#                        to C:\Games\Quorvelle\ (default: the build's demo
#                        installation); it must hold NAME
#   --file NAME          the game's executable as the registry names it
#                        (default: Quorvelle.exe)
#   --installed VERSION  the installed version in the registry (default: 1.0.0)
#   --prefix DIR         the Wine prefix (default: build/try-wine); each run
#                        clears its C:\Games\Quorvelle\
#   --expect DIR         the new release's game directory: after the run the
#                        game directory must hold what DIR holds and nothing
#                        more, files byte for byte, archives entry by entry
#                        (names, sizes and bytes; not the entries' times, which
#                        a rebuild takes from the install); one line for each
#                        difference, and exit status 1 on any
#
# Your DIR is only read: the run works on its copy. The root directory, a
# directory inside the prefix and one that holds the prefix are refused; so
# is a --prefix that is the root directory, or neither empty nor a prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/win32 update="" game="" game_file="Quorvelle.exe" installed="1.0.0" expect=""
prefix=$root/build/try-wine
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2; }
refuse() { echo "try.sh: $*" >&2; exit 2; }
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --build) build=$(realpath -m "$2") ;;
    --update) update=$2 ;;
    --game) game=$2 ;;
    --file) game_file=$2 ;;
    --installed) installed=$2 ;;
    --prefix) prefix=$(realpath -m "$2") ;;
    --expect) expect=$2 ;;
    *) usage ;;
  esac
  shift 2
done
# The prefix: Wine writes its registry and drive there, and each run clears
# a directory in it, so it must be try's own: missing, empty or a prefix.
[ "$prefix" != / ] || refuse "--prefix / is the root directory: give a directory of try's own for its Wine prefix"
if [ -e "$prefix" ] && { [ ! -d "$prefix" ] || { [ -n "$(ls -A "$prefix")" ] && [ ! -f "$prefix/system.reg" ]; }; }; then
  refuse "--prefix $prefix is neither empty nor a Wine prefix: give a directory of try's own for its Wine prefix"
fi
case "$game_file$installed" in
  *[\"\\]*|*$'\n'*) refuse "--file and --installed take no quotes, backslashes or newlines" ;;
esac
case "$game_file" in
  */*|""|.|..) refuse "--file $game_file: give the file name of the game's executable, not a path" ;;
esac

# The build, as it is.
[ -d "$build" ] || refuse "$build is not a directory: build the update first (scripts/build-win32.sh)"
source "$root/demo/wine_env.sh"
QV_BUILD=$build demo_build
record=${exe%.exe}.record.txt
sums=${exe%.exe}.sha256
for made in "$record" "$sums"; do
  [ -f "$made" ] || refuse "$made is missing: build the update again (scripts/build-win32.sh)"
done
record_field() { sed -n "s/^$1  *//p" "$record" | head -n 1; }
built_from=$(record_field description | sed 's/  *sha256 [0-9a-f]*$//')
if [ -n "$update" ]; then
  [ -f "$update" ] || refuse "--update $update is not a file"
  wanted=$(sha256sum <"$update" | cut -d' ' -f1)
  case "$(record_field description)" in
    *" sha256 $wanted") ;;
    *) refuse "$exe was built from $built_from, not from $update:" \
              "QV_UPDATE=$update scripts/build-win32.sh builds it" ;;
  esac
fi
# The host's qxf of the tools that the build used, for the checks after the run.
host_tools=$(sed -n 's/^QV_HOST_TOOLS:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
qxf=${host_tools:-$root/build/tools/tools}/qxf/qxf
[ -x "$qxf" ] || refuse "$qxf is missing: build the update again (scripts/build-win32.sh)"
if [ -n "$expect" ]; then
  [ -d "$expect" ] || refuse "--expect $expect is not a directory: give the new release's game directory"
fi
exe_sum=$(sha256sum <"$exe" | cut -d' ' -f1)
[ "$(record_field 'exe sha256')" = "$exe_sum" ] ||
  refuse "$exe is not the exe that $(basename "$record") describes: build the update again"

# The game directory: copied into the prefix, whose copy each run clears.
if [ -n "$game" ]; then
  [ -d "$game" ] || refuse "--game $game is not a directory"
  source_dir=$(realpath "$game")
  [ "$source_dir" != / ] ||
    refuse "--game $game is the root directory /: the run copies the game directory, and would copy the whole machine"
  case "$source_dir/" in
    "$prefix"/*) refuse "--game $game is inside try's own Wine prefix $prefix, which each run clears:" \
                        "copy the game directory elsewhere first" ;;
  esac
  case "$prefix/" in
    "$source_dir"/*) refuse "--game $game holds try's own Wine prefix $prefix: the run would copy it into itself" ;;
  esac
  [ -n "$(ls -A "$source_dir")" ] || refuse "--game $game is empty: give the game directory of the previous version"
else
  source_dir=$installation
fi
# Windows finds the executable whatever the case of its name.
found=""
for candidate in "$source_dir"/*; do
  name=${candidate##*/}
  if [ -f "$candidate" ] && [ "${name,,}" = "${game_file,,}" ]; then found=$candidate; fi
done
where=${game:+--game $game}
[ -n "$found" ] ||
  refuse "${where:-the demo installation $installation} has no $game_file, the game's executable (--file names another)"

export WINEPREFIX=$prefix
trap demo_cleanup EXIT
GAME_SOURCE=$source_dir
GAME_REG=$(mktemp)
trap 'demo_cleanup; rm -f "$GAME_REG"' EXIT
cat >"$GAME_REG" <<REG
REGEDIT4

[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectPlay\\Applications\\Quorvelle]
[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavistrand\\Quorvelle]

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectPlay\\Applications\\Quorvelle]
"CurrentDirectory"="C:\\\\Games\\\\Quorvelle\\\\"
"File"="$game_file"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavistrand\\Quorvelle]
"Version"="$installed"
REG
export GAME_SOURCE GAME_REG

demo_install_for_display
echo "Trying $exe ($(record_field signature)): the update to $(record_field version)" \
     "from $built_from"
echo "over ${game:-the demo installation} (\"$game_file\", version $installed)"
echo

status=0
demo_run || status=$?

game_dir=$WINEPREFIX/drive_c/Games/Quorvelle
echo
echo "The game directory against $(basename "$sums"):"
if "$qxf" check "$sums" -C "$game_dir"; then
  echo "every file that the update writes is in place, byte for byte, and each rebuilt archive entry by entry"
else
  echo "the game directory does not match what the update writes" >&2
  [ "$status" -ne 0 ] || status=1
fi
if [ -n "$expect" ]; then
  echo
  echo "The game directory against $expect:"
  listed=$(mktemp -d)
  trap 'demo_cleanup; rm -rf "$GAME_REG" "$listed"' EXIT
  if ! "$qxf" sums "$expect" >"$listed/expected.sha256"; then
    echo "--expect $expect cannot be listed" >&2
    [ "$status" -ne 0 ] || status=1
  elif (cd "$listed" && "$qxf" check --all-files expected.sha256 -C "$game_dir"); then
    echo "the game directory equals $expect: files byte for byte, archives entry by entry"
  else
    echo "the game directory differs from $expect" >&2
    [ "$status" -ne 0 ] || status=1
  fi
fi
exit "$status"
