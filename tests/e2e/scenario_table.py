"""The scenario table: every group, in the order that --list shows them.

A scenario is a dict: `name`; the `registry` that regedit writes and the
game `files` (or a function of the command line that makes them); what a run
must show, `lines`, `boxes`, `exit`, `notepad`, and whether the window
`stays_open` until the robot may `close` it; what it leaves, `changes` (new
bytes, None for a removed file, or a check) and `version`; or `runs`, several
such runs one after the other, each of which may first take `holds` of its
own and write `set_version` as "Version". What it starts in: `screen`,
`show`, `cwd`, a small drive Q: (`drive`, `free`, `link_game_dir`),
`dos_attributes`, `wide_registry`, `readonly`, holders (`hold` and
`hold_mode`, `holds` as pairs of the two, `hold_key`), an `exe_change` to the
bytes of the installer it runs, or the fault test build (`faults`). `meanwhile` runs while
the installer stands at its first box (a second copy started then).
`custom` runs a scenario of its own instead. `lines` may be a function of
the command line; `needs` names an option of the command line without
which the scenario is skipped.
"""

from build_scenarios import build_groups
from fault_scenarios import fault_groups
from holder_scenarios import holder_groups
from pair_scenarios import pair_groups
from shipped_scenarios import shipped_groups


def scenarios():
    return {**shipped_groups(), **fault_groups(), **holder_groups(), **build_groups(), **pair_groups()}
