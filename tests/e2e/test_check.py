"""quorvel_check on the simulated machine: the program a user runs once, from the
release's folder. It writes quorvel-check.txt beside itself with the system, what each
capture source showed over Poser's view, and the cameras with three seconds of frames,
and says the gist on standard error (a box with --no-box left out)."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from e2e_support import GOOD_INI, camera, install, scenario

CHECK = os.environ.get("QUORVEL_CHECK", "")
WINDOWS_11 = {"windows_version": "10.0.22631", "missing_classes": ["CLSID_OverlayMixer"]}
SEEN = [camera("Front Camera", fps=30, scene={"motion": "orbit", "noise_sigma": 2}),
        camera("Side Camera", width=320, height=240, fps=15, format="YUY2", scene={"motion": "none"})]


def poser_desktop():
    panel = {"class": "wxWindowClass", "title": "panel", "rect": [40, 60, 680, 540], "id": 30,
             "paint": {"fill": "ff00ff", "shapes": [{"ellipse": [480, 40, 580, 140], "colour": "e0b090"}]}}
    return [{"class": "wxWindowClassNR", "title": "Poser", "rect": [0, 0, 1280, 900], "id": 10, "children": [
        {"class": "wxWindowClass", "title": "", "rect": [0, 40, 1280, 900], "id": 20, "children": [
            {"class": "wxWindowClass", "title": "puiwxsplitter", "rect": [0, 40, 20, 900], "id": 21}, panel]}]}]


@unittest.skipUnless(CHECK and os.access(CHECK, os.X_OK), "QUORVEL_CHECK does not name the built quorvel_check")
class CheckProgramTest(unittest.TestCase):
    def run_check(self, system, desktop, cameras, faults=(), box=False):
        """The check copied into a release-like folder and run there, with --no-box
        unless `box`: then its summary box is closed as OK 300 ms after it opens."""
        with tempfile.TemporaryDirectory(prefix="quorvel-check-") as folder:
            install(folder, GOOD_INI)
            program = os.path.join(folder, "quorvel_check")
            shutil.copy(CHECK, program)
            s = scenario(desktop=desktop, cameras=cameras, faults=faults, dismiss_after_ms=300 if box else None)
            s["system"] = system
            path = os.path.join(folder, "scenario.json")
            with open(path, "w") as f:
                json.dump(s, f)
            env = dict(os.environ, QUORVEL_SIM=path)
            # From another folder, as a double-click may start it: the settings are
            # read from the current folder, the report goes beside the program.
            done = subprocess.run([program, *([] if box else ["--no-box"]), "--seconds", "2"], cwd=folder, env=env,
                                  capture_output=True, text=True, timeout=60)
            with open(os.path.join(folder, "quorvel-check.txt"), newline="") as f:
                report = f.read()
        return done, report

    def test_a_machine_where_the_software_key_works(self):
        done, report = self.run_check(WINDOWS_11, poser_desktop(), SEEN)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("\r\n", report)
        for expected in ("Windows, as the tool sees it: 10.0.22631",
                         "96 dots per inch (100 % scale)",
                         "Key path the tool would choose: software colour key (Windows 8 or later",
                         "Key window: Poser's document window, found as the tool finds it, at 40,60 640x480",
                         "screen, popup excluded from capture: showed the key",
                         "the key window's own DC:             showed the key",
                         "the screen with the popup on it:     showed the popup",
                         "A 32-bit program on 64-bit Windows: not this one, a 64-bit program",
                         'Camera 0: "Front Camera"',
                         'Camera 1: "Side Camera"',
                         # Each camera's own format, as its capture pin offers it.
                         "Formats of camera 0: 1\r\n  0: 640x480 RGB24 at 30.0 frames a second\r\n",
                         "Formats of camera 1: 1\r\n  0: 320x240 YUY2 at 15.0 frames a second\r\n",
                         "Graph on camera 0: 640x480 RGB24 frames"):
            self.assertIn(expected, report)
        frames = int(report.split(" frames arrived")[0].rsplit(" ", 1)[1])
        seen = int(report.split("was seen in ")[1].split(" ")[0])
        self.assertGreater(frames, 30, report)
        self.assertGreater(seen, frames // 2, report)
        self.assertIn("Display: the key is seen through screen, popup excluded from capture", done.stderr)
        self.assertIn("quorvel-check.txt", done.stderr)

    def test_a_double_click_shows_the_summary_in_a_box_that_closes(self):
        done, report = self.run_check(WINDOWS_11, poser_desktop(), SEEN[:1], box=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        boxes = [line for line in done.stderr.splitlines() if line.startswith("[")]
        self.assertEqual(len(boxes), 1, done.stderr)
        # The box's lines, one after the other, and where the whole report lies.
        self.assertRegex(boxes[0], r"^\[Quorvel check\] Key path: software colour key\. "
                                   r"Display: the key is seen through screen, popup excluded from capture "
                                   r"Camera 0: \d+\.\d frames a second, marker seen in \d+ of \d+\. "
                                   r"The whole report: \S*quorvel-check\.txt$")
        self.assertTrue(report.rstrip().endswith("End of the check."), report[-200:])

    def test_what_fails_is_said_and_the_check_goes_on(self):
        cases = [
            # Wine's answers: no affinity, no copy from another program's window.
            (dict(WINDOWS_11, display_affinity=False, window_dc="fails"), poser_desktop(), SEEN,
             ["display affinity refused", "copy refused (BitBlt failed",
              "the screen with the popup on it:     showed the popup",
              "the screen, the popup emptied first: showed the key", "Graph on camera 0"],
             "Display: the key is seen through the screen, the popup emptied first"),
            # No Poser and no camera: the check's own OpenGL view in the key, which on
            # Windows 7 the excluded popup's copy shows black, and nothing to film.
            ({"windows_version": "6.1.7601"}, [], [],
             ["Key path the tool would choose: classic, the Overlay Mixer",
              "Key window: Poser is not running; an OpenGL window of our own, painted in the key ff00ff",
              "screen, popup excluded from capture: showed black",
              "the key window's own DC:             showed the key",
              "the screen, the popup emptied first: showed the key",
              "A source that shows the key: the key window's own DC", "No camera list"], "Cameras: none found."),
            # A top-down camera says so beside its format.
            (WINDOWS_11, poser_desktop(), [camera("Top Camera", width=160, height=120, top_down=True)],
             ["Formats of camera 0: 1\r\n  0: 160x120 RGB24 at 30.0 frames a second (top-down)\r\n"],
             "Camera 0:"),
        ]
        # The popup's second picture (the copy's) refused: the call that failed is named.
        cases.append((WINDOWS_11, poser_desktop(), SEEN,
                      ["Popup: could not be made (CreateDIBSection failed, error 8)", "Graph on camera 0"],
                      "Display: the popup could not be made.", [{"call": "CreateDIBSection", "nth": 2}]))
        # No Poser, and no OpenGL for the check's own view: the display is not judged.
        cases.append((WINDOWS_11, [], SEEN[:1],
                      ["Key window: Poser is not running, and an OpenGL window of our own: no OpenGL pixel format",
                       "Graph on camera 0"],
                      "Display: not checked (no Poser, no OpenGL window).", [{"call": "ChoosePixelFormat"}]))
        for system, desktop, cameras, lines, gist, *faults in cases:
            with self.subTest(gist):
                done, report = self.run_check(system, desktop, cameras, *faults)
                self.assertEqual(done.returncode, 0, done.stderr)
                for line in lines:
                    self.assertIn(line, report)
                self.assertTrue(report.rstrip().endswith("End of the check."), report[-200:])
                self.assertIn(gist, done.stderr)


if __name__ == "__main__":
    unittest.main()
