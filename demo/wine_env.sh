# Shared by scripts/demo.sh, scripts/try.sh, scripts/screenshot.sh and
# bench/update.sh (sourced, not run): the Windows build's programs, the demo's own Wine prefix
# with the demo installation of Quorvelle 1.0.0, and an Xvfb when asked for.
# Everything started here is ended by `demo_cleanup`, by its id, and Wine's
# processes with `wineserver -k` on the demo's prefix.

demo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Builds the Windows programs unless QV_BUILD names an existing Windows build;
# sets build, exe, robot and installation, and no other variable of the caller.
demo_build() {
  if [ -z "${QV_BUILD:-}" ]; then
    "$demo_root/scripts/install-deps.sh"
    "$demo_root/scripts/build-win32.sh"
    build=$demo_root/build/win32
  else
    build=$(cd "$QV_BUILD" && pwd)
  fi
  exe=$build/src/QuorvelleUpdate.exe
  robot=$build/tests/e2e/robot.exe
  installation=$build/demo/installation
  local file
  for file in "$exe" "$robot" "$installation/Quorvelle.exe" "$installation/Fonts.qxf"; do
    [ -f "$file" ] || { echo "missing: $file" >&2; exit 1; }
  done
}

export WINEPREFIX=$demo_root/build/demo-wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompts
export FONTCONFIG_FILE=$demo_root/demo/fonts.conf

xvfb_pid=""
robot_pid=""
events=""

demo_cleanup() {
  [ -n "$robot_pid" ] && kill "$robot_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  [ -n "$events" ] && rm -f "$events"
  return 0
}

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Starts Xvfb with one screen of the given size and points DISPLAY at it.
demo_start_xvfb() {
  local size=$1 number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp -screen 0 "${size}x24" 3>"$number_file" </dev/null >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
  done
  if [ ! -s "$number_file" ]; then
    rm -f "$number_file"
    echo "Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(tr -d '\n' <"$number_file")"
  rm -f "$number_file"
}

# Makes the prefix once, starts its server, then puts the demo installation
# in place (demo_reset). `managed` is "N" where no window manager runs, "-"
# (Wine's default) otherwise.
demo_install() {
  local managed=$1
  if [ ! -d "$WINEPREFIX/drive_c" ]; then
    echo "Making the Wine prefix $WINEPREFIX (once)..."
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
  fi
  # A server of its own with no pipes of ours, so no output stays open behind it.
  wineserver -p </dev/null >/dev/null 2>&1
  demo_reset "$managed"
}

# Puts the demo installation back while demo_install's server runs: the
# game's registry keys and C:\Games\Quorvelle\ with the build's demo
# installation (readme.txt, the stand-in executable and the five archives of
# 1.0.0). scripts/try.sh gives a game directory and registry file of its own
# as GAME_SOURCE and GAME_REG.
demo_reset() {
  local managed=$1
  local dir=$WINEPREFIX/drive_c/Games/Quorvelle
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -R "${GAME_SOURCE:-$installation}"/. "$dir"/

  local reg=$WINEPREFIX/drive_c/demo.reg
  {
    cat "${GAME_REG:-$demo_root/demo/installation/quorvelle-1.0.0.reg}"
    printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n'
    if [ "$managed" = "N" ]; then printf '"Managed"="N"\n'; else printf '"Managed"=-\n'; fi
  } >"$reg"
  wine regedit /S "$(winpath "$reg")" </dev/null >/dev/null 2>&1
  rm -f "$reg"
}

# Installs the game for a run on DISPLAY, where the window stays until it is
# closed, or, without one, under an Xvfb of our own, where the robot closes it
# after the outcome box.
demo_install_for_display() {
  robot_options=(--timeout 0)
  if [ -z "${DISPLAY:-}" ]; then
    demo_start_xvfb 1024x768
    robot_options+=(--close-when-idle)
    demo_install N
    echo "No display: running under Xvfb ($DISPLAY); the window is closed after the outcome box."
  else
    demo_install -
    echo "The window shows on $DISPLAY and stays until you close it."
  fi
}

# Runs the installer through the robot (ROBOT_OPTIONS) against
# C:\Games\Quorvelle\ and prints, as they come, the list lines and the boxes,
# then each game file before and after and the "Version" value before and
# after. Returns the robot's exit status.
demo_run() {
  local game_dir=$WINEPREFIX/drive_c/Games/Quorvelle
  local version_key='SOFTWARE\Tavistrand\Quorvelle'
  local before status=0
  before=$(mktemp)
  python3 "$demo_root/demo/demo_report.py" --snapshot "$game_dir" >"$before"
  events=$(mktemp)
  wine "$(winpath "$robot")" "${robot_options[@]}" --value "$version_key" Version "$(winpath "$exe")" \
    </dev/null >"$events" 2>&1 &
  robot_pid=$!
  tail -n +1 -f --pid="$robot_pid" "$events" |
    python3 -u "$demo_root/demo/demo_report.py" "$before" "$game_dir" "$version_key"
  rm -f "$before"
  wait "$robot_pid" || status=$?
  robot_pid=""
  return "$status"
}
