"""The Wine suite's own machinery: a run that cannot start is told apart from a
failure of the tool, made again a bounded number of times, and then reported as the
harness's error."""

import unittest

from wine_support import RUN_ATTEMPTS, Case, HarnessError, WineTestCase


class HarnessTest(WineTestCase):
    def test_a_run_that_cannot_start_is_the_harness_failing_not_the_tool(self):
        # A window class the Poser stand-in cannot register: it ends before it is
        # ready, every time, and the tool never runs.
        case = Case("no stand-in", desktop=[{"class": "", "title": "x", "rect": [0, 0, 10, 10]}])
        try:
            result = self.run_wine(case)
        except HarnessError as e:
            message = str(e)
        else:
            self.fail(f"taken for a run of the tool: exit code {result.exit_code}, "
                      f"{len(result.connections)} connections, stderr {result.stderr}, robot {result.events}")
        self.assertIn(f"{RUN_ATTEMPTS} runs of 'no stand-in' could not start", message)
        self.assertIn("the Poser stand-in ended with 2 before it was ready", message)


if __name__ == "__main__":
    unittest.main()
