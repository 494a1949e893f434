# Shared by bench/update.sh and bench/update_large.sh (sourced, not run):
# the payload archives and the timed runs of a program through the test robot.
# Needs bench/lib/corpus.sh and demo/wine_env.sh sourced, demo_build run, and
# `qxf`, `payload` (the payload directory) and `names` (its six files) set:
# update_bench_start sets the first two.

# Checks the host tools of BUILD and the Windows tool chain, and makes an
# empty payload folder under WIN32_BUILD; sets tools, qxf, qxpack, payload
# and staging. SCRIPT names the benchmark in its messages.
update_bench_start() {
  local script=$1 program tool
  bench_script=$script
  tools=$(realpath -m "$BUILD/tools")
  qxf=$tools/qxf/qxf
  qxpack=$tools/qxpack/qxpack
  for program in "$qxf" "$qxpack"; do
    [ -x "$program" ] || { echo "$script: $program is missing; build $BUILD first" >&2; exit 1; }
  done
  for tool in wine Xvfb i686-w64-mingw32-g++ python3; do
    command -v $tool >/dev/null || { echo "$script: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
  done
  payload=$(realpath -m "$WIN32_BUILD/update-payload")
  staging=$payload/staging
  rm -rf "$staging"
  mkdir -p "$staging"
  export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}
}

# Makes ARCHIVE of exactly SIZE bytes from the files of DIR, named in their
# order, by cutting the last one by what the archive adds to its entries.
make_archive() {
  local archive=$1 size=$2 dir=$3
  shift 3
  local last=$dir/${*: -1}
  (cd "$dir" && "$qxf" create "$archive" "$@")
  local excess=$(( $(stat -c %s "$archive") - size ))
  truncate -s $(( $(stat -c %s "$last") - excess )) "$last"
  rm -f "$archive"
  (cd "$dir" && "$qxf" create "$archive" "$@")
  [ "$(stat -c %s "$archive")" -eq "$size" ] || corpus_fail "$(basename "$archive") is not $size bytes"
}

# Copies the six files of STAGING into the payload directory where they
# differ, so that unchanged files keep their time and need no new build.
update_payload_from() {
  local staging=$1 name
  for name in "${names[@]}"; do
    cmp -s "$staging/$name" "$payload/$name" || cp "$staging/$name" "$payload/$name"
  done
}

# Runs PROGRAM through the robot; prints, tab-separated, the seconds from the
# robot's start to its exit, the seconds from its start to the last box the
# program showed (its outcome; "-" when none came), the robot's exit code and
# the first line of each box. Each line of the robot is timestamped as it
# arrives, in this shell ($EPOCHREALTIME), so that timing starts no process.
run_timed() {
  local start end box_at="" line boxes status=0 robot_run
  boxes=$(mktemp)
  start=$EPOCHREALTIME
  exec {robot_run}< <(wine "$(winpath "$robot")" --close-when-idle --timeout 300 "$(winpath "$1")" </dev/null 2>&1)
  local pid=$!
  while IFS= read -r line <&"$robot_run"; do
    case $line in
      *'"event":"box"'*) box_at=$EPOCHREALTIME; printf '%s\n' "$line" >>"$boxes" ;;
      *'"event":"exit"'* | *'"event":"timeout"'*) break ;;
    esac
  done
  wait "$pid" || status=$?
  end=$EPOCHREALTIME
  exec {robot_run}<&-
  printf '%s\t%s\t%d\t' "$(seconds_between "$start" "$end")" \
         "$([ -n "$box_at" ] && seconds_between "$start" "$box_at" || echo -)" "$status"
  python3 -c '
import json, sys
boxes = []
for raw in open(sys.argv[1], errors="replace"):
    try:
        boxes.append(json.loads(raw)["text"].split("\n")[0])
    except (ValueError, KeyError):
        continue
print(" | ".join(boxes) or "no box")' "$boxes"
  rm -f "$boxes"
}

# The seconds from one $EPOCHREALTIME to a later one, to the millisecond.
seconds_between() {
  local from=${1/[.,]/} to=${2/[.,]/}
  local micro=$(( 10#$to - 10#$from ))
  printf '%d.%03d' $(( micro / 1000000 )) $(( micro % 1000000 / 1000 ))
}

# "yes", or "no" with what differs from the payload and the version.
update_done() {
  local dir=$WINEPREFIX/drive_c/Games/Quorvelle name version problems=()
  for name in "${names[@]}"; do
    if [ ! -e "$dir/$name" ]; then
      problems+=("$name missing")
    elif ! cmp -s "$payload/$name" "$dir/$name"; then
      problems+=("$name differs")
    fi
  done
  version=$(wine reg query 'HKLM\SOFTWARE\Tavistrand\Quorvelle' /v Version /reg:32 </dev/null 2>/dev/null |
            tr -d '\r' | awk '$1 == "Version" { print $3 }')
  [ "$version" = "1.1.0" ] || problems+=("Version ${version:-absent}")
  if [ ${#problems[@]} -eq 0 ]; then
    echo yes
  else
    local IFS=,
    echo "no (${problems[*]})" | sed 's/,/, /g'
  fi
}

# Median, lowest and highest of the figures given.
summary() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { printf "%s %s %s", a[int((NR + 1) / 2)], a[1], a[NR] }'; }

# The resource file that WIN32_BUILD binds for payload file NAME, as the
# build's plan of the shipped update pairs the resource numbers with their
# sources; stored or compressed as the description says.
resource_of() {
  local plan=$WIN32_BUILD/src/shipped_update/plan.cmake numbers sources i
  [ -e "$plan" ] || corpus_fail "$plan is missing: build $WIN32_BUILD first"
  read -ra numbers <<<"$(sed -n 's/^set(QV_UPDATE_RESOURCES \(.*\))$/\1/p' "$plan")"
  read -ra sources <<<"$(sed -n 's/^set(QV_UPDATE_SOURCES \(.*\))$/\1/p' "$plan" | tr -d '"')"
  for i in "${!sources[@]}"; do
    if [ "$(basename "${sources[$i]}")" = "$1" ]; then
      echo "$WIN32_BUILD/src/shipped_update/${numbers[$i]}.res"
      return
    fi
  done
  corpus_fail "$plan binds no resource for $1"
}

# The native floor: the six resources decoded in turn by qxpack into
# `native`, each synced and renamed into place, checked against the payload
# and removed; prints the seconds. Needs `native` and `names` set.
native_seconds() {
  rm -rf "$native"
  mkdir -p "$native"
  local start end name
  start=$(date +%s%N)
  for name in "${names[@]}"; do "$qxpack" decompress "$(resource_of "$name")" "$native/$name"; done
  end=$(date +%s%N)
  for name in "${names[@]}"; do
    cmp -s "$native/$name" "$payload/$name" || { echo "$bench_script: qxpack does not round-trip $name" >&2; exit 1; }
  done
  rm -rf "$native"
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
