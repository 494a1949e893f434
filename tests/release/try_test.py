#!/usr/bin/env python3
"""Checks scripts/try.sh against a Windows build.

  try_test.py refusals --source DIR --build DIR
      each game directory or option that try.sh refuses gets its one line
      and exit code 2 before anything is copied or run: the prefix is not
      made, and a game directory inside it keeps its files.

  try_test.py run --source DIR --build DIR --prefix DIR
      one run under Wine over a copy of the demo installation whose
      executable is Game.exe, with --file Game.exe: the registry names that
      file, so the update finds the game and succeeds, every file matches the
      build's checksums, and the directory given is left as it was. Then two
      runs over the demo installation with --expect: the new release's
      directory passes; one whose readme.txt and one entry of English.qxf
      differ gets a line for each and exit status 1.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import qxf_archive  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)
    return condition


def try_sh(args, options, environment=None):
    command = [os.path.join(args.source, "scripts", "try.sh"), "--build", args.build] + options
    return subprocess.run(command, capture_output=True, text=True, env=environment, stdin=subprocess.DEVNULL)


def game_copy(args, directory, executable):
    """The build's demo installation, its executable named `executable`."""
    os.makedirs(directory)
    installation = os.path.join(args.build, "demo", "installation")
    for name in os.listdir(installation):
        shutil.copy(os.path.join(installation, name), os.path.join(directory, name))
    os.rename(os.path.join(directory, "Quorvelle.exe"), os.path.join(directory, executable))
    return directory


def refusals(args):
    scratch = tempfile.mkdtemp(prefix="try-test-")
    try:
        def path(*names):
            return os.path.join(scratch, *names)

        prefix = path("prefix")
        game = game_copy(args, path("game"), "Game.exe")
        os.makedirs(path("empty"))
        os.symlink("/", path("root"))
        os.makedirs(path("notes"))
        with open(path("notes", "todo.txt"), "w") as f:
            f.write("not a Wine prefix\n")
        with open(path("other.toml"), "w") as f:
            f.write('version = "9.9.9"\n')
        # The prefix's own copy of a game directory, which a run clears.
        inside = os.path.join(prefix, "drive_c", "Games", "Quorvelle")
        cases = [
            ("the root directory", ["--game", "/"], "--game / is the root directory /: "),
            ("a link to the root directory", ["--game", path("root")],
             "--game %s is the root directory /: " % path("root")),
            ("an empty directory", ["--game", path("empty")], "--game %s is empty: " % path("empty")),
            ("no Quorvelle.exe", ["--game", game], "--game %s has no Quorvelle.exe, " % game),
            ("the demo installation has no Game.exe", ["--file", "Game.exe"], "has no Game.exe, "),
            ("a path for --file", ["--game", game, "--file", "sub/Game.exe"], "--file sub/Game.exe: "),
            ("not a directory", ["--game", path("missing")], "--game %s is not a directory" % path("missing")),
            ("inside the prefix", ["--game", inside], "--game %s is inside try's own Wine prefix " % inside),
            ("holding the prefix", ["--game", scratch], "--game %s holds try's own Wine prefix " % scratch),
            ("another description", ["--update", path("other.toml")], ", not from %s: " % path("other.toml")),
            ("an --expect that is not a directory", ["--expect", path("missing")],
             "--expect %s is not a directory: " % path("missing")),
            ("the root directory as the prefix", ["--prefix", "/"], "--prefix / is the root directory: "),
            ("a prefix that is a directory of other files", ["--prefix", path("notes")],
             "--prefix %s is neither empty nor a Wine prefix: " % path("notes")),
            ("a prefix that is a file", ["--prefix", path("notes", "todo.txt")],
             "--prefix %s is neither empty nor a Wine prefix: " % path("notes", "todo.txt")),
        ]
        for name, options, expected in cases:
            if name == "inside the prefix":
                game_copy(args, inside, "Quorvelle.exe")
                with open(os.path.join(prefix, "system.reg"), "w") as f:
                    f.write("WINE REGISTRY Version 2\n")  # what marks a Wine prefix
            result = try_sh(args, options if "--prefix" in options else options + ["--prefix", prefix])
            lines = result.stderr.splitlines()
            passed = check(result.returncode == 2 and len(lines) == 1 and lines[0].startswith("try.sh: ")
                           and expected in lines[0],
                           "%s: status %d, %r" % (name, result.returncode, result.stderr))
            if name == "inside the prefix":
                check(os.path.exists(os.path.join(inside, "Quorvelle.exe")), name + ": the directory was cleared")
                shutil.rmtree(prefix)
            check(not os.path.exists(prefix), name + ": the prefix was made")
            check(result.stdout == "", "%s: printed %r" % (name, result.stdout))
            print("%s %s: %s" % ("PASS" if passed else "FAIL", name, result.stderr.strip()))
    finally:
        shutil.rmtree(scratch)


def run(args):
    scratch = tempfile.mkdtemp(prefix="try-test-")
    try:
        game = game_copy(args, os.path.join(scratch, "game"), "Game.exe")
        before = sorted(os.listdir(game))
        environment = dict(os.environ)
        environment.pop("DISPLAY", None)  # under an Xvfb of its own, closed after the box
        result = try_sh(args, ["--game", game, "--file", "Game.exe", "--prefix", args.prefix], environment)
        print(result.stdout)
        print(result.stderr, file=sys.stderr)
        check(result.returncode == 0, "try.sh --file Game.exe ends with %d" % result.returncode)
        check('("Game.exe", version 1.0.0)' in result.stdout, "try.sh does not name Game.exe")
        check("box     [Quorvelle Update, notice] Quorvelle is now updated!" in result.stdout,
              "the update does not succeed over Game.exe")
        check("every file that the update writes is in place, byte for byte" in result.stdout,
              "the game directory does not match the build's checksums")
        check(sorted(os.listdir(game)) == before, "the game directory given was changed")

        # The new release: the demo installation with the six files of the update.
        release = game_copy(args, os.path.join(scratch, "release"), "Quorvelle.exe")
        payload = os.path.join(args.build, "payload", "files")
        for name in os.listdir(payload):
            shutil.copy(os.path.join(payload, name), os.path.join(release, name))
        result = try_sh(args, ["--expect", release, "--prefix", args.prefix], environment)
        print(result.stdout)
        print(result.stderr, file=sys.stderr)
        check(result.returncode == 0, "try.sh --expect the new release ends with %d" % result.returncode)
        check("the game directory equals %s: files byte for byte, archives entry by entry" % release
              in result.stdout, "the new release's directory does not pass")

        # A release whose readme.txt differs, and one entry of English.qxf.
        with open(os.path.join(release, "readme.txt"), "ab") as f:
            f.write(b"one line more\n")
        english = os.path.join(release, "English.qxf")
        with open(english, "rb") as f:
            data = f.read()
        _, entries = qxf_archive.unpack(data)
        changed = [(e.name.encode("latin-1"), e.time, data[e.offset:e.offset + e.size]) for e in entries]
        name, when, contents = changed[0]
        changed[0] = (name, when, contents[:-1] + bytes([contents[-1] ^ 1]))
        with open(english, "wb") as f:
            f.write(qxf_archive.pack(changed))
        result = try_sh(args, ["--expect", release, "--prefix", args.prefix], environment)
        print(result.stdout)
        print(result.stderr, file=sys.stderr)
        check(result.returncode == 1, "try.sh --expect a differing release ends with %d" % result.returncode)
        lines = result.stdout.split("The game directory against %s:\n" % release)[-1].splitlines()
        check(lines == ["readme.txt: differs", "English.qxf: entry %s: differs" % entries[0].name],
              "the differences are not said one a line: %r" % lines)
        check("qxf: expected.sha256: 2 differences" in result.stderr and
              "the game directory differs from %s" % release in result.stderr,
              "the differing release is not reported: %r" % result.stderr)
    finally:
        shutil.rmtree(scratch)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command", choices=["refusals", "run"])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True, help="the Windows build")
    parser.add_argument("--prefix", help="the Wine prefix of the run")
    args = parser.parse_args()
    if args.command == "refusals":
        refusals(args)
    else:
        if not args.prefix:
            parser.error("run needs --prefix")
        run(args)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
