"""Quorvel.py against the real tool on the stand-in Poser: the camera follows what the
virtual camera really filmed, the timeline steps as the anim line says, and Poser is
left as it was.  Once on Poser's wx timer (under a virtual X server) and once on the
fallback loop."""

import math
import os
import shutil
import struct
import unittest

from script_support import (INI, REPO, ScriptTestCase, VirtualDisplay, expected_frames,
                            orbit_scenario, run_host, wx_python)

import pose_truth  # noqa: E402  (found through script_support)
from demo_summary import percentile  # noqa: E402

KEY_RGB = [1.0, 0.0, 1.0]      # ff00ff, the default key


def calibration_fov():
    """The horizontal field of view of our sample calibration, from the file itself."""
    with open(os.path.join(REPO, "data", "Data", "camera_para.dat"), "rb") as f:
        xsize, _ysize, *rest = struct.unpack(">ii12d4d", f.read(8 + 16 * 8))
    fx = rest[0]
    return math.degrees(2 * math.atan(xsize / 2.0 / fx))


def session_draws(run):
    """The redraws that belong to cam lines: the first draw shows the key and the
    last the restored scene."""
    draws = run.of_kind("draw")
    return draws[1:-1]


def cam_lines(run):
    """(unix time, six values) of every cam line the script logged."""
    out = []
    for line in run.log:
        stamp, _, text = line.partition(" ")
        if text.startswith("line cam "):
            out.append((float(stamp), pose_truth.parse_cam_line(text[5:])))
    return out


class ScriptRunTest(ScriptTestCase):
    display = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if wx_python() and shutil.which("Xvfb"):
            cls.display = VirtualDisplay()

    @classmethod
    def tearDownClass(cls):
        if cls.display is not None:
            cls.display.close()

    def check_session(self, run, anim, start, camera):
        """What every good run shows: exit 0, no box, the key painted, a draw per cam
        line on the chosen camera at the frames the timeline gives, and the scene
        back as it was."""
        self.assertFalse(run.timed_out, run.stderr)
        self.assertIsNotNone(run.session, run.stdout + run.stderr)
        self.assertEqual(run.session["exit_code"], 0, run.log)
        self.assertIsNone(run.session["error"], run.log)
        self.assertEqual(run.boxes, [])
        self.assertLeftAsFound(run)
        draws = session_draws(run)
        lines = cam_lines(run)
        self.assertEqual(len(draws), len(lines), "one redraw per cam line")
        self.assertEqual(run.session["cam_lines"], len(lines))
        self.assertGreater(len(lines), 10)
        for d in draws:
            self.assertEqual(d["camera"], camera)
            self.assertEqual(d["background"], KEY_RGB)
        self.assertEqual([d["frame"] for d in draws], expected_frames(*anim, start, len(draws)))
        # The focal length matches the calibration's field of view on 36 mm film.
        focal = 18.0 / math.tan(math.radians(calibration_fov()) / 2)
        for d in draws:
            self.assertAlmostEqual(d["focal"], focal, delta=0.1)
        return draws, lines

    def check_follows_truth(self, run, draws, lines):
        truth = pose_truth.FrameIndex({0: run.install.truth()})
        position, angle = [], []
        for draw, (unix, values) in zip(draws, lines):
            pos, rot = pose_truth.world_of_poser(draw["world"])
            if pose_truth.is_fixed_pose(values):
                continue
            match = truth.latest_before(unix)
            if match is None or not match.frame.visible:
                continue
            err = pose_truth.poser_error(pos, rot, match.frame)
            position.append(err.position_mm)
            angle.append(err.angle_deg)
            # Above the floor, looking at the marker at the origin.
            self.assertGreater(pos[1], 0.0)
            back = [rot[i][2] for i in range(3)]
            to_camera = [p / math.sqrt(sum(q * q for q in pos)) for p in pos]
            self.assertLess(math.degrees(math.acos(sum(a * b for a, b in zip(back, to_camera)))),
                            30.0)
        self.assertGreater(len(position), 8)
        self.assertLess(percentile(position, 50), 10.0)
        self.assertLess(percentile(angle, 50), 2.0)

    def test_loop_follows_the_marker_and_bounces_the_timeline(self):
        # Smoothing off here and below: these compare each pose with its own frame.
        inst = self.install(ini=INI % ("80.0", 2, 6, 1, "on"), scenario=orbit_scenario(),
                            settings={"events": "loop", "smoothing": "off"})
        run = run_host(inst, host_args=["--frame", "10"])
        draws, lines = self.check_session(run, (2, 6, 1, True), 2, "Dolly Camera")
        self.check_follows_truth(run, draws, lines)
        self.assertFalse(run.session["timer"])
        self.assertGreater(run.record["pumps"], len(lines), "the loop lets Poser run")

    def test_wx_timer_drives_an_orbiting_camera_in_centimetres(self):
        if self.display is None:
            self.skipTest("needs python3-wxgtk4.0 and Xvfb")
        inst = self.install(ini=INI % ("8.0", "current", 12, 2, "off"),
                            scenario=orbit_scenario(),
                            settings={"events": "timer", "unit": "cm", "camera": "Main Camera",
                                      "smoothing": "off"})
        # Poser keys every dial change; the camera has keys of its own, which must be
        # there unchanged afterwards.
        keys = '{"Main Camera": {"xOrbit": {"0": -10, "29": 20}, "dollyZ": {"3": 1.5, "9": 2}}}'
        run = run_host(inst, wx_display=self.display.name,
                       host_args=["--frame", "5", "--keyframes", "--camera-keys", keys])
        draws, lines = self.check_session(run, (5, 12, 2, False), 5, "Main Camera")
        self.check_follows_truth(run, draws, lines)
        self.assertTrue(run.session["timer"])
        self.assertEqual(run.record["pumps"], 0, "on the timer Poser's own loop runs")

    def test_no_marker_leaves_the_camera_but_plays_the_timeline(self):
        inst = self.install(ini=INI % ("80.0", 0, 3, 1, "off"),
                            scenario=orbit_scenario(quit_ms=1500, scene={"motion": "none"}),
                            settings={"events": "loop", "fov": "off"})
        run = run_host(inst)
        self.assertEqual(run.session["exit_code"], 0, run.log)
        self.assertLeftAsFound(run)
        draws, lines = session_draws(run), cam_lines(run)
        self.assertGreater(len(lines), 5)
        self.assertTrue(all(pose_truth.is_fixed_pose(v) for _, v in lines))
        first = run.of_kind("draw")[0]
        for d in draws:
            self.assertEqual(d["world"], first["world"])
            self.assertEqual(d["focal"], first["focal"])
        self.assertEqual([d["frame"] for d in draws], expected_frames(0, 3, 1, False, 0, len(draws)))
        self.assertEqual(run.of_kind("set"), [], "no dial was touched")


if __name__ == "__main__":
    unittest.main()
