"""The running program allocates nothing on the heap once it is past its first ticks,
neither on the frame tick's thread nor anywhere else in the process (the camera's
streaming thread draws and delivers a frame in that time): a counter preloaded into
the tool notes the heap allocations made so far at every line the tool sends, so the
difference between two cam lines is what one tick, and whatever else ran in between,
allocated."""

import os
import tempfile
import unittest

from e2e_support import ToolTestCase, camera, quit_at, scenario

COUNTER = os.path.abspath(os.environ.get("QUORVEL_ALLOC_COUNTER", "")) if os.environ.get("QUORVEL_ALLOC_COUNTER") else ""

SCENES = [
    ("the marker in view, tracked from frame to frame", {"motion": "orbit", "period_s": 3}),
    ("no marker: the fixed pose", {"motion": "none"}),
    ("noise: many candidates, none a marker", {"motion": "noise"}),
]


class SteadyStateAllocationTest(ToolTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not COUNTER or not os.path.exists(COUNTER):
            raise unittest.SkipTest("QUORVEL_ALLOC_COUNTER does not name the built counter")

    def run_counted(self, case):
        _, scene = case
        with tempfile.TemporaryDirectory(prefix="quorvel-alloc-") as scratch:
            log = os.path.join(scratch, "alloc.log")
            env = dict(os.environ, LD_PRELOAD=COUNTER, QUORVEL_ALLOC_LOG=log)
            result = self.run_tool(env=env, scenario_=scenario(
                cameras=[camera("Desk Camera", scene=scene)], actions=[quit_at(4000)]))
            with open(log) as f:
                result.notes = [tuple(int(v) for v in line.split()) for line in f]
        return result

    def test_the_steady_state_allocates_nothing(self):
        for (name, _), result in self.run_cases(SCENES, self.run_counted):
            with self.subTest(name):
                lines = result.received.splitlines(keepends=True)
                self.assertEqual(result.exit_code, 0, result.stderr)
                self.assertEqual(len(result.notes), len(lines), "one note per line sent")
                cams = [i for i, line in enumerate(lines) if line.startswith(b"cam ")]
                self.assertGreater(len(cams), 25, "too few ticks to see a steady state")
                # The first ticks size the buffers and warm the library's tables.
                steady = cams[5:]
                pairs = list(zip(steady, steady[1:]))
                main = [result.notes[b][0] - result.notes[a][0] for a, b in pairs]
                self.assertEqual(main, [0] * len(main),
                                 "heap allocations on the tick's thread between cam lines")
                process = [result.notes[b][1] - result.notes[a][1] for a, b in pairs]
                self.assertEqual(process, [0] * len(process),
                                 "heap allocations in the whole process between cam lines")


if __name__ == "__main__":
    unittest.main()
