"""The software colour key from outside: on a machine without the Overlay Mixer the
tool runs, tracks, follows Fit View and the camera switch, and shows the camera
picture exactly where Poser's view has the key; each failure of that path shows its
own site."""

import json
import os
import tempfile
import unittest

import e2e_support
from e2e_support import QUIT, ZERO_ANIM, ToolTestCase, camera, scenario, window

KEY = (0xFF, 0x00, 0xFF)
SKIN = (0xE0, 0xB0, 0x90)
WINDOWS_11 = {"windows_version": "10.0.22631", "missing_classes": ["CLSID_OverlayMixer"]}


def painted_desktop():
    """Poser with its view in the key and a figure in it, at (40, 60)-(680, 540)."""
    panel = window("wxWindowClass", "panel", (40, 60, 680, 540), id=30)
    panel["paint"] = {"fill": "ff00ff", "shapes": [{"ellipse": [480, 40, 580, 140], "colour": "e0b090"}]}
    return [window("wxWindowClassNR", "Poser", (0, 0, 1280, 900), id=10, children=[
        window("wxWindowClass", "", (0, 40, 1280, 900), id=20, children=[
            window("wxWindowClass", "puiwxsplitter", (0, 40, 20, 900), id=21), panel])])]


TWO_CAMERAS = [camera("Front Camera", fps=30, scene={"motion": "still", "distance": 450}),
               camera("Side Camera", width=320, height=240, fps=30, scene={"motion": "noise", "seed": 5})]


class SoftKeyRunTest(ToolTestCase):
    def test_runs_tracks_switches_and_shows_the_camera_where_the_key_is(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-softkey-") as d:
            shot = os.path.join(d, "screen.png")
            s = scenario(desktop=painted_desktop(), cameras=TWO_CAMERAS, actions=[
                {"at_ms": 400, "move": 10, "rect": [100, 50, 1380, 950]},
                {"at_ms": 500, "command": 104},
                {"at_ms": 800, "select": 1},
                {"at_ms": 1400, "screenshot": shot},
                {"at_ms": 1600, "command": 105}])
            s["system"] = WINDOWS_11
            result = self.run_tool(scenario_=s)
            width, height, rows = e2e_support.read_png_rgb(shot)

        self.assertEqual(result.boxes, [], result.stderr)
        self.assertEqual(result.exit_code, 0)
        self.assertTrue(result.received.startswith(ZERO_ANIM) and result.received.endswith(QUIT))
        self.assertGreaterEqual(result.received.count(b"cam "), 5, "the cam lines stopped")
        self.assertIn("com live 0", result.trace)
        # Windows 11 needs no look at the mixer: the version decides.
        self.assertFalse([l for l in result.trace if "CLSID_OverlayMixer" in l])

        # After Fit View the view lies at (140, 110); the side camera's noise fills the key.
        pixel = lambda x, y: tuple(rows[y][3 * x:3 * x + 3])
        self.assertEqual(pixel(140 + 530, 110 + 90), SKIN)
        picture = [pixel(x, y) for x in range(150, 600, 30) for y in range(120, 580, 30)]
        self.assertNotIn(KEY, picture)
        self.assertGreater(len(set(picture)), len(picture) // 2, "noise, not a flat colour")
        self.assertEqual(pixel(120, 300), (0xD4, 0xD0, 0xC8), "Poser's own face, left of the view")

    def test_on_windows_7_the_mixer_class_decides(self):
        # (system, the class object's result, whether the mixer is made)
        cases = [(None, "00000000", True),
                 ({"missing_classes": ["CLSID_OverlayMixer"]}, "80040154", False)]

        def run(case):
            s = scenario(actions=[{"at_ms": 300, "command": 105}])
            if case[0]:
                s["system"] = case[0]
            return self.run_tool(scenario_=s)

        for (system, answer, classic), result in self.run_cases(cases, run):
            with self.subTest(system=system):
                self.assertEqual(result.boxes, [])
                self.assertIn(f"com CoGetClassObject CLSID_OverlayMixer IID_IClassFactory {answer}", result.trace)
                made = [l for l in result.trace if l.startswith("com CoCreateInstance CLSID_OverlayMixer")]
                self.assertEqual(bool(made), classic)


HERE = os.path.dirname(os.path.abspath(__file__))


class ZeroViewTest(ToolTestCase):
    def test_a_view_without_area_at_the_build_keeps_the_video_after_fit_view(self):
        # Poser's view has no area when the graph is built, so the window's DC cannot be
        # tried then; it is tried at Fit View, and where copies from Poser's window fail
        # (as under Wine) the screen is the source from there on.
        with open(os.path.join(HERE, "scenarios", "softkey-zero-view-then-fit.json")) as f:
            s = json.load(f)
        move, fit, quit_ = s["actions"]
        self.assertEqual((fit["command"], quit_["command"]), (104, 105))
        # The screen is looked at until well after Fit View, so a slow machine's first
        # compositions are seen too; once the video shows it must stay.
        times = (1500, 3000, 4500)
        with tempfile.TemporaryDirectory(prefix="quorvel-softkey-") as d:
            shots = [os.path.join(d, f"screen-{t}.png") for t in times]
            s["actions"] = [move, fit, *({"at_ms": t, "screenshot": shot} for t, shot in zip(times, shots)),
                            dict(quit_, at_ms=5000)]
            result = self.run_tool(scenario_=s)
            screens = [e2e_support.read_png_rgb(shot)[2] for shot in shots]

        self.assertEqual(result.boxes, [], result.stderr)
        self.assertEqual(result.exit_code, 0)
        self.assertTrue(result.received.startswith(ZERO_ANIM) and result.received.endswith(QUIT))
        self.assertGreaterEqual(result.received.count(b"cam "), 5, "the cam lines stopped")

        # The moved view, (40, 80)-(780, 640), shows the camera where it has the key.
        def video(rows):
            picture = [tuple(rows[y][3 * x:3 * x + 3]) for x in range(50, 560, 40) for y in range(90, 620, 40)]
            return KEY not in picture

        shown = "".join("v" if video(rows) else "-" for rows in screens)
        self.assertRegex(shown, r"^-*v+$", "v: the video shows in the view, -: the key does")


# (site, fault, whether the tool goes on running after the box)
SITES = [
    (801, {"call": "SetWindowLongPtrA"}, False),
    (803, {"call": "GetDC"}, False),
    (813, {"call": "GetDC", "nth": 2}, False),
    (805, {"call": "CreateCompatibleDC"}, False),
    (807, {"call": "CreateDIBSection"}, False),
    (809, {"call": "CreateCompatibleDC", "nth": 2}, False),
    (811, {"call": "CreateDIBSection", "nth": 2}, False),
    (815, {"call": "SetTimer", "nth": 2}, False),
    (817, {"call": "ISampleGrabber::GetConnectedMediaType"}, False),
    (821, {"call": "BitBlt", "nth": 2}, True),  # the first is the set-up's test of the window's DC
    (823, {"call": "UpdateLayeredWindow"}, True),
]


class SoftKeySitesTest(ToolTestCase):
    def test_each_failure_shows_its_site(self):
        def run(case):
            site, fault, goes_on = case
            s = scenario(desktop=painted_desktop(), cameras=TWO_CAMERAS[:1], faults=[fault],
                         actions=[{"at_ms": 900, "command": 105}])
            s["system"] = dict(WINDOWS_11, display_affinity=False)
            return self.run_tool(scenario_=s)

        for (site, fault, goes_on), result in self.run_cases(SITES, run):
            with self.subTest(site=site):
                self.assertEqual(len(result.boxes), 1, result.stderr)
                self.assertRegex(result.boxes[0], rf"^\[NG\] [0-9a-f]{{8}} @ {site}$")
                self.assertEqual(result.exit_code, 0)
                self.assertEqual(result.received.count(QUIT), 1)
                self.assertIn("com live 0", result.trace)
                # A composition's failure leaves the tracking running; a set-up failure ends start-up.
                self.assertEqual(b"cam " in result.received, goes_on)


if __name__ == "__main__":
    unittest.main()
