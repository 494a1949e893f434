#!/usr/bin/env python3
"""Runs QuorvelleUpdate.exe under Wine, one scenario at a time, through the
robot, and checks what it showed (list lines, boxes, window), its exit code,
the game directory and the registry.

One Wine prefix serves a whole test run (--setup makes it afresh); each
scenario rewrites the registry keys and the game directory it needs. Without
a DISPLAY the runner starts Xvfb with one X screen per size that the
scenarios ask for. Every process it starts is ended by its id; Wine's own
processes are ended with `wineserver -k` on this prefix.

  run_scenarios.py --prefix DIR --setup
  run_scenarios.py --prefix DIR --exe QuorvelleUpdate.exe --robot robot.exe
                   --payload FILES_DIR --installation DIR --holder holdfile.exe
                   [--faults QuorvelleUpdateFaults.exe] GROUP...
  run_scenarios.py --prefix DIR --program test.exe   (a Windows test program; its exit code)
  run_scenarios.py --prefix DIR --teardown
  run_scenarios.py --list

The group test_build expects the test build of the installer as --exe, and
next_update the build of next_update/update.toml with its checksum file,
base_update the build of base_update/update.toml.in, release_pair the build
of the update between two releases with them (--release-pair, and --qxf for
the support command); the
groups full and killed, and part of hostile, the fault test build as
--faults (skipped without it).
--payload names the six files the installer carries, --installation the
demo installation of 1.0.0 (with its archives).

Exit code: 0 when every scenario passed, 1 when one failed, 77 when a group
cannot run here (the small drive needs root to mount).

The harness is wine_harness.py, the table scenario_table.py (with a file per
kind of scenario), one scenario's run and checks scenario_run.py, and the
kill points kill_points.py.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

from scenario_run import run_scenario
from scenario_table import scenarios, unknown_keys
from wine_harness import Wine, wine_path

SKIP = 77


def run_groups(args, table, groups):
    wine = Wine(args.prefix)
    if not os.path.isdir(os.path.join(wine.prefix, "drive_c")):
        wine.create_prefix()
    failed = skipped = passed = 0
    try:
        for group in groups:
            for scenario in table[group]:
                start = time.monotonic()
                failures, skip = run_scenario(wine, args, scenario)
                seconds = time.monotonic() - start
                if skip:
                    skipped += 1
                    print("SKIP %s: %s" % (scenario["name"], skip))
                elif failures:
                    failed += 1
                    print("FAIL %s (%.1f s)" % (scenario["name"], seconds))
                    for failure in failures:
                        print("  " + failure)
                else:
                    passed += 1
                    print("PASS %s (%.1f s)" % (scenario["name"], seconds))
                sys.stdout.flush()
    finally:
        wine.close()
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    if failed:
        return 1
    return SKIP if skipped and not passed else 0


def run_program(args):
    """A Windows test program under Wine, on the test display, with an empty
    drive R: as its one argument; its exit code."""
    wine = Wine(args.prefix)
    if not os.path.isdir(os.path.join(wine.prefix, "drive_c")):
        wine.create_prefix()
    work = tempfile.mkdtemp(prefix="drive-r-", dir=os.path.dirname(wine.prefix))
    link = os.path.join(wine.prefix, "dosdevices", "r:")
    try:
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(work, link)
        wine.start_display(0)
        wine.start_server()
        extra = [wine_path(path) for path in args.program_path or []]
        return wine.run([wine_path(args.program), "R:"] + extra, timeout=120).returncode
    finally:
        wine.close()
        if os.path.lexists(link):
            os.unlink(link)
        shutil.rmtree(work, ignore_errors=True)


def refused_keys(table):
    """A line for each key of a scenario in `table` that the runner does not
    read: a misspelt key would otherwise check nothing."""
    return ["scenario %s: unknown key %s" % (scenario.get("name", "(no name)"), key)
            for items in table.values() for scenario in items for key in unknown_keys(scenario)]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--prefix", help="the Wine prefix of this test run")
    parser.add_argument("--exe", help="QuorvelleUpdate.exe")
    parser.add_argument("--robot", help="robot.exe")
    parser.add_argument("--payload", help="the directory of the six files that the installer carries")
    parser.add_argument("--installation", help="the demo installation of 1.0.0")
    parser.add_argument("--holder", help="holdfile.exe")
    parser.add_argument("--faults", help="the fault test build, QuorvelleUpdateFaults.exe")
    parser.add_argument("--release-pair", help="the two releases and the update between them (old/, new/ and update/)")
    parser.add_argument("--qxf", help="the host qxf")
    parser.add_argument("--program", help="a Windows test program to run instead")
    parser.add_argument("--program-path", action="append",
                        help="a host path handed to the program after R:, as a Windows path")
    parser.add_argument("--setup", action="store_true", help="make the prefix afresh")
    parser.add_argument("--teardown", action="store_true", help="end the prefix's Wine processes")
    parser.add_argument("--list", action="store_true", help="list the groups and scenarios")
    parser.add_argument("groups", nargs="*", help="groups to run (default: all)")
    args = parser.parse_args(argv)

    table = scenarios()
    refused = refused_keys(table)
    if refused:
        for line in refused:
            print(line, file=sys.stderr)
        return 1
    if args.list:
        for group, items in table.items():
            print(group + ": " + ", ".join(s["name"] for s in items))
        return 0
    if not args.prefix:
        parser.error("--prefix is required")
    if args.setup:
        Wine(args.prefix).create_prefix()
        return 0
    if args.teardown:
        Wine(args.prefix).stop_server()
        return 0
    if args.program:
        return run_program(args)
    if not all((args.exe, args.robot, args.payload, args.installation, args.holder)):
        parser.error("--exe, --robot, --payload, --installation and --holder are required")
    unknown = [g for g in args.groups if g not in table]
    if unknown:
        parser.error("unknown group: " + ", ".join(unknown))
    return run_groups(args, table, args.groups or list(table))


if __name__ == "__main__":
    sys.exit(main())
