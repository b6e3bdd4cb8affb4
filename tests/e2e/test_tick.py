"""The frame tick from outside: cam lines from a real camera through the grabber,
one at a time, the pose the script hears against the camera's true pose, and every
way a tick can end the program."""

import os
import struct
import tempfile
import unittest

from e2e_support import (FIXED, QUIT, REPO, ZERO_ANIM, Behaviour, ToolTestCase,
                         camera, quit_at, scenario)
from tool_cases import MARKER, ini, missing_tracker_files

import pose_truth  # noqa: E402  (companion/, on the path once e2e_support is in)



def cam_lines(result):
    return [line for line in result.lines if line.startswith(b"cam ")]


class TickTestCase(ToolTestCase):
    def run_camera(self, cam, actions=(quit_at(1500),), **kwargs):
        return self.run_tool(scenario_=scenario(cameras=[cam], actions=list(actions)), **kwargs)


class CamLineTest(TickTestCase):
    def test_no_frame_no_line(self):
        result = self.run_camera(camera(first_frame_ms=3_600_000, scene={"motion": "none"}))
        self.assertRun(result, [], ZERO_ANIM + QUIT, 0)

    def test_the_fixed_pose_when_no_marker_is_in_view(self):
        result = self.run_camera(camera(scene={"motion": "none"}))
        lines = cam_lines(result)
        self.assertGreaterEqual(len(lines), 5)
        self.assertEqual(set(lines), {FIXED})
        self.assertEqual(result.exit_code, 0)

    def test_lock_step_with_a_slow_script(self):
        result = self.run_camera(camera(scene={"motion": "none"}), behaviour=Behaviour(delay_ms=250),
                                 actions=[quit_at(2000)])
        self.assertEqual(result.exit_code, 0)
        connection = result.connections[0]
        sent = [c.at for c in connection.chunks if c.data.startswith(b"cam ")]
        answered = [a.at for a in connection.answers]
        self.assertGreaterEqual(len(sent), 3)
        # every cam line after the first waits for the answer to the one before it
        for i in range(1, len(sent)):
            self.assertGreaterEqual(sent[i], answered[i - 1], f"cam line {i} did not wait")

    def test_the_pose_follows_the_cameras_true_pose(self):
        views = [
            ("face-on", {"distance": 500}),
            ("tilted and turned", {"distance": 450, "tilt_deg": 30, "tilt_axis_deg": 45, "roll_deg": 20}),
            ("off-centre", {"distance": 600, "tilt_deg": -25, "offset_x": 60, "offset_y": -40}),
        ]
        with tempfile.TemporaryDirectory(prefix="quorvel-truth-") as logs:
            def run(case):
                truth = os.path.join(logs, case[0] + ".log")
                cam = camera(truth_log=truth, scene={"motion": "still", **case[1]})
                return self.run_camera(cam), truth

            for (name, _), (result, truth) in self.run_cases(views, run):
                with self.subTest(name):
                    self.assertEqual(result.exit_code, 0, result.stderr)
                    frame = pose_truth.read_truth_log(truth)[0]
                    expected = pose_truth.cam_values(frame.conv)
                    lines = cam_lines(result)
                    self.assertGreaterEqual(len(lines), 5)
                    for line in lines:
                        values = pose_truth.parse_cam_line(line.decode())
                        # positions in scene units (0.048 per mm): within 4 mm. The tool
                        # fits a plain pinhole to the corners as the lens shows them, so
                        # that overlays line up with the video; on the off-centre view that
                        # alone puts the camera 2.6 mm off, with exact corners.
                        for got, want in zip(values[:3], expected[:3]):
                            self.assertAlmostEqual(got, want, delta=4 * pose_truth.SCALE)
                        error = pose_truth.pose_error(values, frame)
                        self.assertLess(error.angle_deg, 1.5)


class ThresholdTest(TickTestCase):
    def test_the_threshold_key_decides_what_is_dark(self):
        # A dim room: paper at 95, the print's black at 13, so 100 sees the whole
        # marker as dark, 60 splits it, and auto finds its own level.
        dim = camera(scene={"motion": "still", "distance": 500, "paper": 95, "ink": 13, "background": 75})
        cases = [("no key", ""), ("100", "threshold=100\r\n"), ("60", "threshold=60\r\n"),
                 ("auto", "threshold=auto\r\n")]
        seen = {"no key": False, "100": False, "60": True, "auto": True}
        run = lambda c: self.run_camera(dim, ini=ini(marker=MARKER + c[1]))  # noqa: E731
        for (name, _), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertEqual(result.exit_code, 0, result.stderr)
                lines = cam_lines(result)
                self.assertGreaterEqual(len(lines), 5)
                found = [line for line in lines if line != FIXED]
                if seen[name]:
                    # auto may take a frame or two to find its level
                    self.assertGreaterEqual(len(found), len(lines) - 2, lines)
                else:
                    self.assertEqual(found, [])


    def test_a_lamp_switched_off_mid_run(self):
        # The room's light drops to a fifth after 0.8 s: at 100 the marker is lost
        # for good, with auto it is found again within a tick or two.
        lamp = [{"at_ms": 800, "light": {"camera": 0, "gain": 0.2}}, quit_at(2500)]
        still = camera(scene={"motion": "still", "distance": 500, "tilt_deg": 20})
        cases = [("100", ""), ("auto", "threshold=auto\r\n")]
        run = lambda c: self.run_camera(still, actions=lamp, ini=ini(marker=MARKER + c[1]))  # noqa: E731
        for (name, _), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertEqual(result.exit_code, 0, result.stderr)
                seen = [line != FIXED for line in cam_lines(result)]
                self.assertGreaterEqual(len(seen), 15)
                self.assertTrue(seen[0], "the marker is seen before the lamp goes out")
                if name == "100":
                    self.assertFalse(any(seen[-5:]), seen)
                else:
                    lost = len(seen) - sum(seen)
                    self.assertLessEqual(lost, 2, seen)

    def test_a_mirrored_print_is_never_seen(self):
        # The shipped marker printed mirrored (an iron-on print, the marker seen through
        # glass), drawn by the camera from a pattern file whose first block has every row
        # reversed: not one cam line may take it for the marker. The same views of the
        # marker the right way round are seen.
        with open(os.path.join(REPO, "data", "Data", "patt.quorvel")) as f:
            values = f.read().split()[:768]  # block 0: blue, green, red planes of 16 x 16
        rows = [values[i:i + 16] for i in range(0, 768, 16)]
        mirrored = "\n".join(" ".join(row[::-1]) for row in rows)
        views = [
            ("face-on", {"distance": 450}),
            ("tilted", {"distance": 500, "tilt_deg": 35, "tilt_axis_deg": 30, "roll_deg": 100}),
            ("farther, turned", {"distance": 800, "tilt_deg": 15, "roll_deg": 200}),
        ]
        with tempfile.TemporaryDirectory(prefix="quorvel-mirror-") as folder:
            path = os.path.join(folder, "mirrored.patt")
            with open(path, "w") as f:
                f.write((mirrored + "\n") * 4)  # the reader wants all four blocks

            def run(case):
                name, view, marker = case
                scene = {"motion": "still", **view}
                if marker:
                    scene["marker"] = marker
                return self.run_camera(camera(scene=scene))

            cases = [(n, v, path) for n, v in views] + [(n, v, None) for n, v in views]
            for (name, _, marker), result in self.run_cases(cases, run):
                with self.subTest(name, mirrored=marker is not None):
                    self.assertEqual(result.exit_code, 0, result.stderr)
                    lines = cam_lines(result)
                    self.assertGreaterEqual(len(lines), 5)
                    if marker:
                        self.assertEqual(set(lines), {FIXED})
                    else:
                        self.assertNotIn(FIXED, lines)


class TickFailureTest(TickTestCase):
    def test_fatal_frames(self):
        cases = [
            ("a width whose rows are padded", camera(width=162, height=120, scene={"motion": "none"}),
             "[Quorvel] illegal bufsize"),
            ("a top-down frame", camera(top_down=True, scene={"motion": "none"}), "[Quorvel] illegal bufsize"),
            ("a frame that overflows the labelling", camera(scene={"motion": "dots"}),
             "[Quorvel] arDetectMarker()"),
        ]
        run = lambda c: self.run_camera(c[1], actions=[quit_at(3000)])  # noqa: E731
        for (name, _, box), result in self.run_cases(cases, run):
            with self.subTest(name):
                # the size test shuts down before its box; the detector after its own
                self.assertRun(result, [box], ZERO_ANIM + QUIT, 1)
                self.assertIn("com live 0", result.trace)

    def test_one_box_while_the_user_takes_time_to_close_it(self):
        # Ticks keep coming while the box is open; they must not each detect again
        # and stack a box of their own on top of it.
        result = self.run_tool(scenario_=scenario(cameras=[camera(scene={"motion": "dots"})],
                                                  actions=[quit_at(5000)], dismiss_after_ms=800))
        self.assertRun(result, ["[Quorvel] arDetectMarker()"], ZERO_ANIM + QUIT, 1)

    def test_a_script_that_hangs_up_while_lines_come(self):
        result = self.run_camera(camera(scene={"motion": "none"}), behaviour=Behaviour(close_after_lines=3),
                                 actions=[quit_at(5000)])
        self.assertEqual(result.exit_code, 1, result.stderr)
        self.assertEqual(result.lines, [ZERO_ANIM, FIXED, FIXED])
        self.assertEqual(len(result.boxes), 1, result.boxes)
        self.assertRegex(result.boxes[0], r"^\[Quorvel\] (send|recv)\(\) error: \d+$")


class TrackerSetUpTest(TickTestCase):
    def test_missing_files_name_their_paths_as_written(self):
        cases = missing_tracker_files("/nowhere/at/all/patt.quorvel")
        run = lambda c: self.run_camera(camera(), data=c[1], ini=c[2])  # noqa: E731
        for (name, _, _, box), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertRun(result, [box], ZERO_ANIM + QUIT, 0)

    def test_damaged_calibrations(self):
        with open(os.path.join(REPO, "data", "Data", "camera_para.dat"), "rb") as f:
            good = f.read()
        refused = "[Quorvel] can not load camera parameter <./Data/camera_para.dat>"
        # big-endian: two ints, the 3 x 4 projection, the four distortion factors
        lens_scale = lambda s: good[:128] + struct.pack(">d", s)  # noqa: E731
        cases = [
            # Tiny but positive: a camera of sorts, which must never crash a tick.
            ("a tiny lens scale", lens_scale(1e-100), []),
            ("a small lens scale", lens_scale(1e-8), []),
            ("all zero", bytes(136), [refused]),
            ("a NaN focal length", good[:8] + struct.pack(">d", float("nan")) + good[16:], [refused]),
            ("a zero lens scale", lens_scale(0.0), [refused]),
        ]
        run = lambda c: self.run_camera(camera(), data=("patt.quorvel",),  # noqa: E731
                                        files={"Data/camera_para.dat": c[1]})
        for (name, _, boxes), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertEqual(result.boxes, boxes, result.stderr)
                self.assertEqual(result.exit_code, 0, result.stderr)
                self.assertEqual(result.received.count(QUIT), 1)
                if not boxes:
                    self.assertGreaterEqual(len(cam_lines(result)), 5, "the ticks did not go on")


if __name__ == "__main__":
    unittest.main()
