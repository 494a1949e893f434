#!/bin/sh
# Runs every case of cases/ against the qxpack given: its `command` runs in
# a scratch directory with $QXPACK and $FIXTURES set, and what it prints on
# standard output and error and its exit status must be those beside it.
# Usage: run_cases.sh QXPACK TESTS_DIR [CASE...]
set -u
QXPACK=$1
TESTS=$2
shift 2
FIXTURES=$TESTS/fixtures
export QXPACK FIXTURES
failed=0
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qxpack_cases.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
[ $# -eq 0 ] && set -- $(cd "$TESTS/cases" && ls)
for name in "$@"; do
  case=$TESTS/cases/$name
  work=$scratch/$name
  mkdir "$work"
  (cd "$work" && sh "$case/command" >"$scratch/$name.stdout" 2>"$scratch/$name.stderr")
  echo $? >"$scratch/$name.status"
  ok=1
  for part in stdout stderr status; do
    expected=$case/$part
    [ -e "$expected" ] || expected=/dev/null
    [ "$part" = status ] && [ ! -e "$case/status" ] && { echo 0 >"$scratch/zero"; expected=$scratch/zero; }
    if ! cmp -s "$expected" "$scratch/$name.$part"; then
      ok=0
      echo "FAIL $name: $part differs" >&2
      diff "$expected" "$scratch/$name.$part" >&2 | head -40
    fi
  done
  [ $ok -eq 1 ] && echo "ok   $name" || failed=$((failed + 1))
done
[ $failed -eq 0 ] || { echo "$failed case(s) failed" >&2; exit 1; }
