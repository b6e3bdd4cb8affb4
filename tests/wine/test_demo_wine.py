"""`scripts/demo --wine` end to end, its scenario cut short (the switch after 2 s, Quit
after 8 s): a Wine machine of its own, the real quorvel.exe on our virtual camera,
the summary held against the truth, and a screenshot that shows the camera picture
over the Poser stand-in's document window."""

import contextlib
import io
import json
import os
import subprocess
import tempfile
import unittest

from wine_support import WIN_BUILD

import demo  # noqa: E402  (wine_support puts the companion's folder on the path)
import demo_summary  # noqa: E402
import e2e_support  # noqa: E402
from test_demo_run import short_template  # noqa: E402

KEY = (255, 0, 255)


def document_rect(scenario):
    """Where the document window (the "panel" beside the "puiwxsplitter") lies once the
    scenario's moves have carried it along with its ancestors."""
    moves = {a["move"]: a["rect"] for a in scenario["actions"] if "move" in a}

    def walk(windows, dx, dy):
        titles = [w.get("title") for w in windows]
        for w in windows:
            l, t, r, b = w["rect"]
            ox, oy = (moves[w["id"]][0] - l, moves[w["id"]][1] - t) if w.get("id") in moves else (dx, dy)
            if w.get("title") == "panel" and "puiwxsplitter" in titles:
                return l + ox, t + oy, r + ox, b + oy
            found = walk(w.get("children", []), ox, oy)
            if found:
                return found
        return None

    found = walk(scenario["desktop"], 0, 0)
    if not found:
        raise AssertionError("no document window in the scenario")
    return found


def pixels(png):
    """The screenshot as (width, height, RGB bytes), through ImageMagick."""
    raw = subprocess.run(["convert", png, "ppm:-"], capture_output=True, check=True, timeout=60).stdout
    head = raw.split(b"\n", 3)
    width, height = map(int, head[1].split())
    return width, height, head[3]


class DemoWineTest(unittest.TestCase):
    def test_short_demo_on_the_real_exe(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-demo-wine-test-") as d:
            template = os.path.join(d, "demo.json")
            short_template(template)
            with open(template) as f:
                scenario = json.load(f)
            # Quit later than the POSIX short demo does, so the screenshot, 4 s after the
            # first cam line, falls after the switch's rebuild and before the end even
            # when Wine is slow to show its first window.
            for action in scenario["actions"]:
                if action.get("command") == 105:
                    action["at_ms"] = 8000
            with open(template, "w") as f:
                json.dump(scenario, f)
            out = os.path.join(d, "out")
            shown = io.StringIO()
            with contextlib.redirect_stdout(shown):
                code = demo.main(["--wine", "--win-build", WIN_BUILD, "--tool", e2e_support.TOOL,
                                  "--scenario", template, "--out", out, "--timeout", "40",
                                  "--screenshot-at", "4"])
            text = shown.getvalue()
            self.assertEqual(code, 0, text)
            with open(os.path.join(out, "demo-transcript.json")) as f:
                summary = demo_summary.from_transcript(json.load(f))
            shot = os.path.join(out, "demo-screenshot.png")
            self.assertTrue(os.path.exists(shot), text)
            width, height, rgb = pixels(shot)

        self.assertEqual(summary.boxes, [])
        self.assertEqual(summary.other_lines, ["anim -1 -1 1 0", "quit"])
        self.assertGreater(summary.seen_share, 0.9)
        stats = demo_summary.ErrorStats.of(summary.per_camera()[0])
        self.assertGreater(stats.count, 20)
        self.assertLess(stats.position_median, 10.0)
        self.assertLess(stats.angle_median, 2.0)
        self.assertIn("screenshot: ", text)

        # The document window, once Fit View has followed Poser's move, shows the
        # camera's picture (grey around the dark marker), not the key colour it is
        # painted in; the key still shows where the picture is not laid.
        l, t, r, b = document_rect(scenario)
        self.assertLessEqual(r, width)
        self.assertLessEqual(b, height)

        def at(x, y):
            i = 3 * (y * width + x)
            return tuple(rgb[i:i + 3])

        inside = [at(x, y) for y in range(t + 5, b - 5, 23) for x in range(l + 5, r - 5, 23)]
        keyed = sum(1 for p in inside if p == KEY)
        dark = sum(1 for p in inside if max(p) < 80)
        self.assertLess(keyed, len(inside) * 0.05, "the document window still shows its key colour")
        self.assertGreater(dark, 0, "no marker in the picture")
        self.assertIn(KEY, [at(x, y) for y in range(0, height, 17) for x in range(0, width, 17)])


if __name__ == "__main__":
    unittest.main()
