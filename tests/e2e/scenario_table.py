"""The scenario table: every group, in the order that --list shows them.

A scenario is a dict: `name`; the `registry` that regedit writes and the
game `files` (or a function of the command line that makes them); what a run
must show, `lines`, `boxes`, `exit`, `notepad`, and whether the window
`stays_open` until the robot may `close` it; what it leaves, `changes` (new
bytes, None for a removed file, or a check) and `version`; or `runs`, several
such runs one after the other. What it starts in: `screen`, `show`, `cwd`,
a small drive Q: (`drive`, `free`, `link_game_dir`), `dos_attributes`,
`wide_registry`, `readonly`, a holder (`hold`, `hold_mode`, `hold_key`), the fault test build
(`faults`), and an `exe_change` to the bytes of the installer it runs.
`custom` runs a scenario of its own instead.
"""

from build_scenarios import build_groups
from fault_scenarios import fault_groups
from holder_scenarios import holder_groups
from shipped_scenarios import shipped_groups


def scenarios():
    return {**shipped_groups(), **fault_groups(), **holder_groups(), **build_groups()}
