"""scripts/demo --script: the live demo with Quorvel.py on the stand-in Poser, its
scenario cut short (the switch after 2 s, Quit after 4.5 s).  The summary adds Poser's
camera against the truth, and a saved transcript gives the same summary again."""

import contextlib
import io
import json
import os
import sys
import tempfile
import unittest

from script_support import REPO, ScriptTestCase, TOOL

import demo  # noqa: E402  (found through script_support)
import demo_summary  # noqa: E402

sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
from test_demo_run import short_template  # noqa: E402  (the plain demo's test cuts it the same)


class ScriptDemoTest(ScriptTestCase):
    def test_short_demo_with_the_script(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-script-demo-") as d:
            template = os.path.join(d, "demo.json")
            short_template(template)
            out = os.path.join(d, "out")
            shown = io.StringIO()
            with contextlib.redirect_stdout(shown):
                code = demo.main(["--tool", TOOL, "--scenario", template, "--out", out,
                                  "--timeout", "30", "--script"])
            text = shown.getvalue()
            self.assertEqual(code, 0, text)
            with open(os.path.join(out, "demo-transcript.json")) as f:
                again = demo_summary.from_transcript(json.load(f))
            with open(os.path.join(out, "demo-summary.txt")) as f:
                saved = f.read()

        self.assertIn("Poser's camera (Quorvel.py on the stand-in poser module)", text)
        self.assertIn("Quorvel: the tool ended with exit code 0", text)
        # The lag of the smoothed camera beside the same lines unsmoothed, per camera.
        steady = text[text.index("Poser's camera while it moves"):]
        self.assertIn("0 Desk Camera 640x480", steady)
        self.assertIn("1 Side Camera 320x240", steady)
        self.assertEqual(again.text() + "\n", saved)
        self.assertEqual(again.other_lines, ["anim -1 -1 1 0", "quit"])
        self.assertEqual(again.boxes, [])
        self.assertEqual(len(again.poser_worlds), len(again.cam_lines))
        errors = again.poser_errors()
        self.assertEqual(sorted(errors), [0, 1])
        for cam, errs in errors.items():
            with self.subTest(camera=cam):
                self.assertGreater(len(errs), 5)
                self.assertLess(demo_summary.percentile([e.position_mm for e in errs], 50), 10.0)
                self.assertLess(demo_summary.percentile([e.angle_deg for e in errs], 50), 2.0)


if __name__ == "__main__":
    unittest.main()
