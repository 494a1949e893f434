#!/usr/bin/env python3
"""The runner refuses a scenario key that it does not read, naming the
scenario and the key, and takes every scenario of the table as it stands."""

import contextlib
import io
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import run_scenarios  # noqa: E402
from scenario_table import scenarios, unknown_keys  # noqa: E402


class ScenarioKeys(unittest.TestCase):
    def test_every_scenario_of_the_table_is_taken(self):
        for items in scenarios().values():
            for scenario in items:
                self.assertEqual(unknown_keys(scenario), [], scenario["name"])

    def test_misspelt_keys_are_found(self):
        cases = [
            ({"name": "a", "files": {}, "lines": [], "boxes": [], "verison": "1.1.0"}, ["verison"]),
            ({"name": "b", "files": {}, "runs": [{"lines": [], "boxes": []}, {"lines": [], "box": []}]},
             ["runs[1].box"]),
            # With runs, what a run checks belongs to the runs.
            ({"name": "c", "files": {}, "lines": [], "runs": [{"lines": [], "boxes": []}]}, ["lines"]),
            ({"name": "d", "custom": print, "files": {}}, ["files"]),
            ({"name": "e", "files": {}, "lines": [], "boxes": [], "holds": [], "set_version": "1"}, []),
        ]
        for scenario, unknown in cases:
            self.assertEqual(unknown_keys(scenario), unknown, scenario["name"])

    def test_the_runner_refuses_a_table_with_a_misspelt_key(self):
        table = scenarios()
        group = next(iter(table))
        table[group] = [dict(table[group][0], chnages={})] + table[group][1:]
        original = run_scenarios.scenarios
        run_scenarios.scenarios = lambda: table
        errors = io.StringIO()
        try:
            with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(io.StringIO()):
                code = run_scenarios.main(["--list"])
        finally:
            run_scenarios.scenarios = original
        self.assertEqual(code, 1)
        self.assertEqual(errors.getvalue(), "scenario %s: unknown key chnages\n" % table[group][0]["name"])


if __name__ == "__main__":
    unittest.main()
