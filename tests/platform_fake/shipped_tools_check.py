#!/usr/bin/env python3
"""Checks that the shipped host tools run on the POSIX platform and carry
nothing of the test platform: no call log or fault table (its Host...
functions), no name of its settings (QV_HOST_KILL_AT), no call that ends the
process by a signal. The tools' test build is checked the other way, so that
the check can fail.

  shipped_tools_check.py NM TEST_BUILD SHIPPED...
"""

import subprocess
import sys

SETTINGS = (b"QV_HOST_",)
FORBIDDEN_IMPORTS = {"kill", "raise"}


def findings(nm, program):
    """What in `program` belongs to the test platform: a list of texts, empty when nothing."""
    found = []
    defined = subprocess.run([nm, "-C", "--defined-only", program], capture_output=True, text=True,
                             check=True).stdout
    names = sorted({line.split(" ", 2)[2] for line in defined.splitlines() if line.count(" ") >= 2})
    found += ["defines " + name for name in names if name.startswith("Host")]
    undefined = subprocess.run([nm, "--undefined-only", program], capture_output=True, text=True,
                               check=True).stdout
    imports = {line.split()[-1].split("@")[0] for line in undefined.splitlines() if line.strip()}
    found += ["imports " + name for name in sorted(imports & FORBIDDEN_IMPORTS)]
    with open(program, "rb") as f:
        data = f.read()
    found += ["holds the text " + s.decode() for s in SETTINGS if s in data]
    return found


def main():
    nm, test_build, *shipped = sys.argv[1:]
    failed = False
    for program in shipped:
        for problem in findings(nm, program):
            print("%s: %s" % (program, problem))
            failed = True
    if not findings(nm, test_build):
        print("%s: the test build shows nothing of the test platform: the check sees nothing" % test_build)
        failed = True
    print("FAIL" if failed else "PASS: the shipped tools carry no test hook")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
