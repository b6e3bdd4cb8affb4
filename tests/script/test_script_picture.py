"""The AR picture end to end: Quorvel.py on the stand-in Poser drives Poser's camera
from the built tool's cam lines, the simulated Poser draws the marker's outline from
that camera, and the software colour key lays the camera video under it.  The test
reads the screen as the user sees it and finds two things in it: the marker's black
square in the video, and the yellow outline Poser drew.  On the real chain they lie
on each other; every planted fault in a link of the chain pulls them apart:

- a mirrored axis in the script's mapping of the marker into Poser's world;
- a wrong frame-width rule (the script's focal length for a 24 mm frame, while
  Poser's focal length refers to 36 mm across the view);
- Fit View failing to move the video after Poser's window moved;
- a document window whose shape differs from the camera's (16:9 against 4:3).

The marker stands still, off the middle of the picture, tilted and turned, so that
each fault moves the outline by tens of pixels.
"""

import json
import math
import os
import tempfile
import unittest

from script_support import REPO, ScriptTestCase, TOOL

import demo  # noqa: E402  (found through script_support)
import demo_script  # noqa: E402

WINDOW_MOVE = (60, 40)      # Poser's window moves by this before Fit View
SHOT = "screen.ppm"
# On the real chain the two squares' corners are found about 3.5 px apart, nearly all
# of it from the way they are found: the 2 px outline covers the square's edge, so the
# square's corner is found a pixel or so inside along each edge and the outline's as
# far outside.  Every fault below moves them 25 px or more.
REGISTERED_PX = 6.0


def scenario(view_rect=(40, 80, 780, 640), faults=None):
    with open(os.path.join(REPO, "companion", "scenarios", "demo.json")) as f:
        s = json.load(f)

    def place(windows):
        for w in windows:
            if "view" in (w.get("paint") or {}):
                w["rect"] = list(view_rect)
                w["paint"]["view"]["figure"] = False   # nothing in front of the marker
            place(w.get("children", []))
    place(s["desktop"])
    s["cameras"] = [{"name": "Desk Camera", "width": 640, "height": 480, "fps": 30,
                     "scene": {"motion": "still", "distance": 420, "tilt_deg": 25,
                               "tilt_axis_deg": 30, "roll_deg": 20, "offset_x": 70,
                               "offset_y": -50, "noise_sigma": 2}}]
    poser = next(w for w in s["desktop"] if w["class"] == "wxWindowClassNR")
    moved = [poser["rect"][0] + WINDOW_MOVE[0], poser["rect"][1] + WINDOW_MOVE[1],
             poser["rect"][2] + WINDOW_MOVE[0], poser["rect"][3] + WINDOW_MOVE[1]]
    s["actions"] = [{"at_ms": 500, "move": poser["id"], "rect": moved},
                    {"at_ms": 1000, "command": 104},
                    {"at_ms": 4000, "screenshot": SHOT, "rect": [0, 0, 1000, 800]},
                    {"at_ms": 4500, "command": 105}]
    if faults:
        s["faults"] = faults
    return s


def view_window(windows):
    for w in windows:
        if "view" in (w.get("paint") or {}):
            return w
        found = view_window(w.get("children", []))
        if found:
            return found
    return None


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, width, height, _maximum, pixels = data.split(maxsplit=4)
    assert magic == b"P6", magic
    width, height = int(width), int(height)
    return width, height, pixels[-width * height * 3:]


DIAGONALS = ((1, 1), (1, -1), (-1, 1), (-1, -1))


def corners(pixels, width, area, test):
    """The pixels that pass test, by their extremes along the four diagonals: the
    corners of a square turned well away from 45 degrees."""
    l, t, r, b = area
    best = {}
    for y in range(t, b):
        row = y * width * 3
        for x in range(l, r):
            i = row + 3 * x
            if test(pixels[i], pixels[i + 1], pixels[i + 2]):
                for d in DIAGONALS:
                    v = d[0] * x + d[1] * y
                    if d not in best or v > best[d][0]:
                        best[d] = (v, x, y)
    return {d: (x, y) for d, (_, x, y) in best.items()}


def black(r, g, b):
    """The print's black in the video: dark, and not the dark blue of Poser's lines."""
    return max(r, g, b) < 80 and b - r < 25


def yellow(r, g, b):
    """Poser's outline, also where its edge mixes with the background."""
    return r > 180 and g > 130 and b < 100


class PictureTest(ScriptTestCase):
    def picture(self, scen, script=demo_script.SCRIPT, settings=None):
        """The corners of the video's marker and of Poser's outline on the screen, and
        the mean distance between them (None when either is missing)."""
        with tempfile.TemporaryDirectory(prefix="quorvel-picture-") as d:
            template = os.path.join(d, "template.json")
            with open(template, "w") as f:
                json.dump(scen, f)
            run_dir = os.path.join(d, "run")
            os.makedirs(run_dir)
            path, prepared, _logs, _shots = demo.prepare_run(run_dir, template,
                                                             os.path.join(REPO, "data"))
            view = demo._views(prepared["desktop"])[0]["camera"]
            result = demo_script.run(TOOL, "ff00ff", run_dir, path, 30, lambda *a: None, view,
                                     script, settings)
            self.assertEqual(result.exit_code, 0, result.host_out)
            self.assertFalse(result.boxes)
            width, _height, pixels = read_ppm(os.path.join(run_dir, SHOT))
        rect = view_window(scen["desktop"])["rect"]
        area = (rect[0] + WINDOW_MOVE[0], rect[1] + WINDOW_MOVE[1],
                rect[2] + WINDOW_MOVE[0], rect[3] + WINDOW_MOVE[1])
        square = corners(pixels, width, area, black)
        outline = corners(pixels, width, area, yellow)
        if len(square) < 4 or len(outline) < 4:
            return square, outline, None
        return square, outline, sum(math.dist(square[k], outline[k]) for k in DIAGONALS) / 4

    def test_the_real_chain_lays_the_outline_on_the_marker(self):
        square, outline, error = self.picture(scenario())
        self.assertEqual(len(square), 4, "the marker's black square in the video")
        self.assertEqual(len(outline), 4, "Poser's outline")
        self.assertLessEqual(error, REGISTERED_PX, (square, outline))

    def test_each_broken_link_pulls_the_outline_off_the_marker(self):
        with open(demo_script.SCRIPT) as f:
            source = f.read()
        mapping = "to_poser = [[1.0, 0.0, 0.0], [0.0, 0.0, 1.0], [0.0, -1.0, 0.0]]"
        self.assertIn(mapping, source)
        with tempfile.TemporaryDirectory(prefix="quorvel-mirrored-") as d:
            mirrored = os.path.join(d, "Quorvel.py")
            with open(mirrored, "w") as f:
                f.write(source.replace(mapping, mapping.replace("-1.0", "1.0")))
            faults = {
                "mirrored axis": dict(scen=scenario(), script=mirrored),
                "frame-width rule": dict(scen=scenario(), settings={"film_width": 24}),
                # Start-up's topmost popup is the first call, Fit View's move the second.
                "Fit View": dict(scen=scenario(faults=[{"call": "SetWindowPos", "nth": 2}])),
                "window shape": dict(scen=scenario(view_rect=(40, 80, 780, 496))),
            }
            for name, how in faults.items():
                with self.subTest(fault=name):
                    square, outline, error = self.picture(**how)
                    self.assertEqual(len(square), 4, "the marker's black square in the video")
                    self.assertTrue(error is None or error > 3 * REGISTERED_PX,
                                    (name, error, square, outline))


if __name__ == "__main__":
    unittest.main()
