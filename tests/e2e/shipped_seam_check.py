#!/usr/bin/env python3
"""Checks that the shipped installer has no counting code: its call seam
returns false and does nothing else, and nothing in it reads the environment,
ends its own process or names the fault build's settings. The fault test build is checked the other
way, so that the check can fail.

  shipped_seam_check.py OBJDUMP SHIPPED.exe FAULTS.exe
"""

import re
import subprocess
import sys

SEAM = "__Z16NotePlatformCall12PlatformCall"
FORBIDDEN_IMPORTS = {"GetEnvironmentVariableA", "GetEnvironmentVariableW", "getenv", "_getenv",
                     "TerminateProcess"}
SETTINGS = (b"QV_KILL_AT", b"QV_FAIL_AT", b"QV_CALL_TRACE")


def findings(objdump, exe):
    """What in `exe` counts or kills: a list of texts, empty when nothing."""
    found = []
    imports = subprocess.run([objdump, "-p", exe], capture_output=True, text=True, check=True).stdout
    names = set(re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\S+)$", imports, re.M))
    found += ["imports " + name for name in sorted(names & FORBIDDEN_IMPORTS)]
    with open(exe, "rb") as f:
        data = f.read()
    found += ["holds the text " + s.decode() for s in SETTINGS if s in data]
    code = subprocess.run([objdump, "-d", "--no-show-raw-insn", exe], capture_output=True, text=True,
                          check=True).stdout
    body = re.search(r"<%s>:\n((?:\s+[0-9a-f]+:.*\n)+)" % re.escape(SEAM), code)
    if body:
        instructions = [" ".join(line.split(":", 1)[1].split()) for line in body.group(1).splitlines()]
        while instructions and instructions[-1].split()[0] in ("nop", "xchg", "lea"):
            instructions.pop()
        if instructions not in (["ret"], ["xor %eax,%eax", "ret"]):
            found.append("NotePlatformCall does %s" % "; ".join(instructions))
    return found


def main():
    objdump, shipped, faults = sys.argv[1:4]
    failed = False
    for problem in findings(objdump, shipped):
        print("shipped installer: " + problem)
        failed = True
    if not findings(objdump, faults):
        print("the fault test build shows no counting code: the check sees nothing")
        failed = True
    print("FAIL" if failed else "PASS: the shipped installer's call seam is empty")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
