"""The scenario table: every group, in the order that --list shows them.

A scenario is a dict: `name`; the `registry` that regedit writes and the
game `files` (or a function of the command line that makes them); what a run
must show, `lines`, `boxes`, `exit`, `notepad`, and whether the window
`stays_open` until the robot may `close` it; what it leaves, `changes` (new
bytes, None for a removed file, or a check) and `version`; or `runs`, several
such runs one after the other, each of which may first take `holds` of its
own and write `set_version` as "Version"; a run's `env` is added to the
installer's environment (the fault test build's settings). What it starts in: `screen`,
`show`, `cwd`, a small drive Q: (`drive`, `free`, `link_game_dir`),
`dos_attributes`, `wide_registry`, `readonly`, holders (`hold` and
`hold_mode`, `holds` as pairs of the two, `hold_key`), an `exe_change` to the
bytes of the installer it runs, or the fault test build (`faults`). `meanwhile` runs while
the installer stands at its first box (a second copy started then).
`custom` runs a scenario of its own instead (only `faults` and `needs`
beside it). `lines` may be a function of the command line; `needs` names an
option of the command line without which the scenario is skipped;
`check_window` False leaves the window's checks out.

The runner refuses a scenario with any other key (`unknown_keys`), so that
a misspelt one cannot check nothing.
"""

from build_scenarios import build_groups
from fault_scenarios import fault_groups
from holder_scenarios import holder_groups
from pair_scenarios import pair_groups
from shipped_scenarios import shipped_groups

# What one start of the installer must show and leave: the keys of each of a
# scenario's `runs`, or of the scenario itself when it has none.
RUN_KEYS = frozenset({"lines", "boxes", "exit", "notepad", "stays_open", "close", "changes", "version",
                      "set_version", "meanwhile", "holds", "env"})
# What a scenario starts in, and how it is run.
SETUP_KEYS = frozenset({"name", "registry", "files", "screen", "show", "cwd", "drive", "free", "link_game_dir",
                        "dos_attributes", "wide_registry", "readonly", "hold", "hold_mode", "holds", "hold_key",
                        "exe_change", "faults", "needs", "check_window", "runs"})
CUSTOM_KEYS = frozenset({"name", "custom", "faults", "needs"})


def unknown_keys(scenario):
    """The keys of `scenario` and of its runs that the runner does not read,
    each as "key" or "runs[N].key"."""
    if "custom" in scenario:
        known = CUSTOM_KEYS
    elif "runs" in scenario:
        known = SETUP_KEYS
    else:
        known = SETUP_KEYS | RUN_KEYS
    unknown = [key for key in scenario if key not in known]
    for index, run in enumerate(scenario.get("runs", [])):
        unknown += ["runs[%d].%s" % (index, key) for key in run if key not in RUN_KEYS]
    return unknown


def scenarios():
    return {**shipped_groups(), **fault_groups(), **holder_groups(), **build_groups(), **pair_groups()}
