"""The live demo end to end on the built tool, its scenario cut short: the switch after
2 s, Quit after 4.5 s.  The tool's poses must land on the virtual cameras' truth; a
wrong field order, sign, scale or angle in the tool shows up here as errors of
hundreds of millimetres or tens of degrees."""

import contextlib
import io
import json
import os
import tempfile
import unittest

import e2e_support
import demo
import demo_plot
import demo_summary

TEMPLATE = os.path.join(e2e_support.REPO, "companion", "scenarios", "demo.json")


def short_template(path):
    with open(TEMPLATE) as f:
        scenario = json.load(f)
    for action in scenario["actions"]:
        if "select" in action:
            action["at_ms"] = 2000
        elif action.get("command") == 105:
            action["at_ms"] = 4500
        elif action.get("screenshot") == "screen.png":
            action["at_ms"] = 1900
        elif "screenshot" in action:
            action["at_ms"] = 4000
    # The room dims and recovers while camera 0 films, before the switch.
    steps = scenario["cameras"][0]["scene"]["light_steps"]
    steps[0]["at_s"], steps[1]["at_s"] = 0.8, 1.4
    with open(path, "w") as f:
        json.dump(scenario, f)


class DemoRunTest(e2e_support.ToolTestCase):
    def test_short_demo_tracks_both_cameras(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-demo-test-") as d:
            template = os.path.join(d, "demo.json")
            short_template(template)
            out = os.path.join(d, "out")
            shown = io.StringIO()
            with contextlib.redirect_stdout(shown):
                code = demo.main(["--tool", e2e_support.TOOL, "--scenario", template,
                                  "--out", out, "--timeout", "30"])
            text = shown.getvalue()
            self.assertEqual(code, 0, text)
            with open(os.path.join(out, "demo-transcript.json")) as f:
                doc = json.load(f)
            summary = demo_summary.from_transcript(doc)
            for name in ("demo-summary.txt", "truth-camera0.log", "truth-camera1.log",
                         "demo-screen.png", "demo-screen-camera1.png"):
                self.assertTrue(os.path.exists(os.path.join(out, name)), name)
            width, height, rows = e2e_support.read_png_rgb(os.path.join(out, "demo-screen.png"))

        # What the user saw after Fit View, with Poser moved by (60, 40): the box Poser
        # drew on the marker, and the camera picture where Poser's view had the key.
        self.assertEqual((width, height), (1920, 1080))
        pixel = lambda x, y: tuple(rows[y][3 * x:3 * x + 3])
        box = [(x, y) for x in range(100, 840, 2) for y in range(120, 680, 2)
               if pixel(x, y)[2] > pixel(x, y)[0] + 60 and pixel(x, y)[2] > pixel(x, y)[1] + 40
               and pixel(x, y)[0] < 120]
        self.assertGreater(len(box), 300, "the box's blue faces")
        self.assertIn("registration on the screen", summary.text())
        camera = [pixel(x, y) for x in range(110, 500, 40) for y in range(130, 660, 40)]
        self.assertNotIn((0xFF, 0x00, 0xFF), camera)
        self.assertGreater(len(set(camera)), 5, "the camera's picture, not one flat colour")

        self.assertEqual(summary.boxes, [])
        self.assertEqual(summary.other_lines, ["anim -1 -1 1 0", "quit"])
        # Not a terminal: progress comes as whole lines, about one a second, not a flood.
        progress = [l for l in text.splitlines() if " lines " in l and "/s" in l]
        self.assertGreaterEqual(len(progress), 3)
        self.assertLessEqual(len(progress), summary.duration_s + 2)
        self.assertNotIn("\r", text)

        groups = summary.per_camera()
        self.assertEqual(sorted(k for k in groups if k is not None), [0, 1])
        # Both orbits keep the whole marker in view, so nearly every line should see it.
        self.assertGreater(summary.seen_share, 0.9)
        for cam in (0, 1):
            with self.subTest(camera=cam):
                stats = demo_summary.ErrorStats.of(groups[cam])
                self.assertGreater(stats.count, 5)
                self.assertLess(stats.position_median, 10.0)
                self.assertLess(stats.angle_median, 2.0)
        # Before, during and after the dimming, auto keeps the marker (a tick may go
        # by as the light drops or comes back). A slow machine sends fewer lines in
        # these short stretches, so only their presence is asked for.
        phases = summary.light_phases()[0]
        self.assertEqual([p[:2] for p in phases], [(0.0, 0.8), (0.8, 1.4), (1.4, None)])
        for start, _, lines, _ in phases:
            self.assertGreaterEqual(lines, 1, f"no cam line from {start} s")
        self.assertLessEqual(sum(lines - seen for _, _, lines, seen in phases), 2, phases)
        self.assertIn("the room's light changing", text)
        # Poser's outline over the video: at rest within 2 px on the 740 x 560 view, and
        # after Fit View never as far off as the window's move.
        for cam in (0, 1):
            with self.subTest(registration=cam):
                rest = [r.total_px for r in summary.redraws
                        if r.camera == cam and r.state == "rest"]
                self.assertTrue(rest, "redraws at rest after Fit View")
                self.assertLessEqual(demo_summary.percentile(rest, 50), 2.0)
                fitted = [r.total_px for r in summary.redraws
                          if r.camera == cam and r.state != "before Fit View"]
                self.assertLess(max(fitted), 15.0)
        if demo_plot.has_matplotlib() or demo_plot.other_python():
            self.assertIn("demo-plot.png", text)
        else:
            self.assertIn("plot:       not drawn", text)


if __name__ == "__main__":
    unittest.main()
