"""scripts/test-report, which decides scripts/test's exit code: a failed, a not run
or a missing suite must never pass for green, and the table must put each failure in
its run."""

import os
import subprocess
import sys
import tempfile
import unittest

REPO = os.environ.get("QUORVEL_REPO") or os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
REPORT = os.path.join(REPO, "scripts", "test-report")


def junit(cases):
    body = "".join(f'<testcase name="{n}" classname="{n}" time="0.1" status="{s}"/>' for n, s in cases)
    return f'<?xml version="1.0" encoding="UTF-8"?><testsuite tests="{len(cases)}">{body}</testsuite>'


def suite(folder, name, cases, status, summary="100% tests passed, 0 tests failed out of 2"):
    with open(os.path.join(folder, f"{name}.xml"), "w") as f:
        f.write(junit(cases))
    with open(os.path.join(folder, f"{name}.log"), "w") as f:
        f.write(f"1/2 Test #1: a ... Passed\n\n{summary}\n\nTotal Test time (real) = 1.00 sec\n")
    for ext, value in (("status", status), ("seconds", "61")):
        with open(os.path.join(folder, f"{name}.{ext}"), "w") as f:
            f.write(f"{value}\n")


GREEN_SANITIZED = [("A.one", "run"), ("A.two", "run")]
GREEN_PLAIN = [("A.one", "run"), ("wine.test_x", "run"), ("A.off", "disabled")]


class ReportTest(unittest.TestCase):
    def report(self, runs):
        """runs: per run, {suite: (cases, ctest status)} or a suite left out."""
        with tempfile.TemporaryDirectory() as results:
            for n, suites in enumerate(runs, 1):
                folder = os.path.join(results, f"run-{n}")
                os.mkdir(folder)
                for name, (cases, status) in suites.items():
                    suite(folder, name, cases, status)
            done = subprocess.run([sys.executable, REPORT, results], capture_output=True, text=True)
        return done.returncode, done.stdout

    def test_green_runs_pass_and_end_with_ctests_summaries(self):
        code, out = self.report([{"sanitized": (GREEN_SANITIZED, 0), "plain": (GREEN_PLAIN, 0)}] * 2)
        self.assertEqual(code, 0, out)
        self.assertIn("No test failed in any of the 2 runs.", out)
        self.assertIn("the Wine suite in it (wine.*): 1 tests, all passed", out)
        self.assertTrue(out.rstrip().endswith("Total Test time (real) = 1.00 sec"), out)

    def test_every_kind_of_red_fails_and_shows_in_its_run(self):
        red_runs = {
            "a failed test": {"sanitized": ([("A.one", "fail"), ("A.two", "run")], 8), "plain": (GREEN_PLAIN, 0)},
            "a test not run (its fixture failed)": {"sanitized": (GREEN_SANITIZED, 0),
                                                    "plain": ([("A.one", "run"), ("wine.test_x", "notrun")], 8)},
            "ctest failing with every test passed": {"sanitized": (GREEN_SANITIZED, 8), "plain": (GREEN_PLAIN, 0)},
            "a suite without results": {"sanitized": (GREEN_SANITIZED, 0)},
        }
        green = {"sanitized": (GREEN_SANITIZED, 0), "plain": (GREEN_PLAIN, 0)}
        for what, red in red_runs.items():
            with self.subTest(what):
                code, out = self.report([green, red, green])
                self.assertEqual(code, 1, out)
                self.assertIn("2 of 3 runs green.", out)
        code, out = self.report([green, red_runs["a failed test"], red_runs["a test not run (its fixture failed)"]])
        self.assertIn("sanitized  A.one         .   x   .", out)
        self.assertIn("plain      wine.test_x   .   .   x", out)
        self.assertIn("the Wine suite in it (wine.*): 1 tests, 1 failed: wine.test_x", out)


if __name__ == "__main__":
    unittest.main()
