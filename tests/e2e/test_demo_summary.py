"""The live demo's arithmetic and bookkeeping on recorded data: the truth transform in
the cam line's terms, lines matched to frames by time, rotation errors, the seen
share, the summary's numbers, the files it leaves, and the live status line.  None of
this needs the built tool."""

import io
import json
import math
import os
import tempfile
import types
import unittest

import e2e_support  # noqa: F401  (puts companion/ on the path)
import demo
import demo_plot
import demo_summary
import demo_view
import pose_truth as pt
from demo_summary import CameraInfo, Received
from pose_truth import TruthFrame

FIXED = pt.FIXED_POSE_LINE


def transform(a, b, c, position):
    """The marker-to-camera transform of a camera at `position` (marker axes, mm) whose
    rotation in the marker's axes is Rz(a) Ry(b) Rz(c - a)."""
    r = pt.rotation_from_abc(a, b, c)
    inverse = [r[i] + [position[i]] for i in range(3)]
    return pt.invert(inverse)


def line(values):
    return "cam " + " ".join(f"{v:.6f}" for v in values)


def frame(unix, index, conv, visible=True):
    return TruthFrame(unix, index, visible, conv)


class ConversionTest(unittest.TestCase):
    def test_worked_example(self):
        conv = transform(0.5, 2.5, 0.2, (100, 200, 500))
        self.assertEqual(line(pt.cam_values(conv)),
                         "cam 4.777778 23.888889 -9.555556 -61.352110 -53.239449 -72.811266")

    def test_invert_is_the_full_inverse(self):
        # Not only rigid transforms: the tool inverts the 4 x 4 matrix as it is.
        conv = [[2.0, 0.5, 0.0, 10.0], [0.0, 1.0, 0.3, -4.0], [0.1, 0.0, 3.0, 250.0]]
        inv = pt.invert(conv)
        for i in range(3):
            for j in range(4):
                got = sum(inv[i][k] * conv[k][j] for k in range(3)) + (inv[i][3] if j == 3 else 0)
                self.assertAlmostEqual(got, 1.0 if i == j else 0.0, places=12)
        with self.assertRaises(ZeroDivisionError):
            pt.invert([[1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 0, 5]])

    def test_angles_round_trip_and_their_special_cases(self):
        cases = [
            # a, b, c given; a, b, c expected back
            ((0.5, 2.5, 0.2), (0.5, 2.5, 0.2)),
            ((-2.0, 1.0, 3.0), (-2.0, 1.0, 3.0)),
            ((3.0, 0.3, -3.0), (3.0, 0.3, -3.0)),
            # Seen from behind the marker the rotation is Rz(c): a and b come back as 0.
            ((0.7, 0.0, 1.2), (0.0, 0.0, 1.2)),
        ]
        for given, expected in cases:
            with self.subTest(given=given):
                got = pt.get_angle(pt.rotation_from_abc(*given))
                for g, e in zip(got, expected):
                    self.assertAlmostEqual(g, e, places=9)
        # Straight down the marker's axis, a and c are not defined.
        a, b, c = pt.get_angle([[1.0, 0.0, 0.0], [0.0, -1.0, 0.0], [0.0, 0.0, -1.0]])
        self.assertEqual(b, math.pi)
        self.assertTrue(math.isnan(c))

    def test_line_rotation_rebuilds_the_true_rotation(self):
        for a, b, c in [(0.5, 2.5, 0.2), (-1.0, 2.9, 2.0), (2.0, 1.6, -0.4)]:
            with self.subTest(a=a, b=b, c=c):
                conv = transform(a, b, c, (30, -20, 450))
                values = pt.parse_cam_line(line(pt.cam_values(conv)))
                self.assertLess(pt.pose_error(values, frame(0, 0, conv)).angle_deg, 1e-4)
                self.assertLess(pt.pose_error(values, frame(0, 0, conv)).position_mm, 1e-4)

    def test_positions_read_back_from_a_line(self):
        values = pt.parse_cam_line("cam 4.777778 23.888889 -9.555556 0 0 0")
        for got, want in zip(pt.position_mm(values), (100, 200, 500)):
            self.assertAlmostEqual(got, want, delta=1e-4)

    def test_lines_that_are_not_cam_lines(self):
        for text in ["anim -1 -1 1 0", "quit", "cam 1 2 3 4 5", "cam 1 2 3 4 5 x", ""]:
            with self.subTest(text=text):
                self.assertIsNone(pt.parse_cam_line(text))


class RotationErrorTest(unittest.TestCase):
    def test_identical_and_known_rotations(self):
        base = pt.rotation_from_abc(0.4, 2.2, -0.3)
        self.assertAlmostEqual(pt.rotation_error_deg(base, base), 0.0, places=5)
        for axis in (pt.rot_z, pt.rot_y):
            for degrees in (0.5, 7.0, 90.0, 179.0):
                with self.subTest(axis=axis.__name__, degrees=degrees):
                    turned = pt.matmul(base, axis(math.radians(degrees)))
                    self.assertAlmostEqual(pt.rotation_error_deg(base, turned), degrees, places=6)
                    self.assertAlmostEqual(pt.rotation_error_deg(turned, base), degrees, places=6)


class TruthLogTest(unittest.TestCase):
    def test_lines_of_a_log_and_its_torn_tail(self):
        conv = "0.1 0.2 0.3 4 0.5 0.6 0.7 8 0.9 1.0 1.1 12"
        text = (f"1700000000.125 0 1 {conv}\n"
                f"1700000000.158 1 0 {' '.join(['0.000000'] * 12)}\n"
                f"1700000000.191 2 1 0.1 0.2")
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "truth.log")
            with open(path, "w") as f:
                f.write(text)
            frames = pt.read_truth_log(path)
        self.assertEqual([(f.unix, f.index, f.visible) for f in frames],
                         [(1700000000.125, 0, True), (1700000000.158, 1, False)])
        self.assertEqual(frames[0].conv, [[0.1, 0.2, 0.3, 4], [0.5, 0.6, 0.7, 8], [0.9, 1.0, 1.1, 12]])


class MatchingTest(unittest.TestCase):
    def test_latest_frame_rendered_before_the_line(self):
        conv = transform(0.1, 2.8, 0.0, (0, 0, 500))
        # Camera 0 renders until the switch near t = 10.2, camera 1 from 10.25 on.
        logs = {0: [frame(10.0, 0, conv), frame(10.1, 1, conv), frame(10.2, 2, conv)],
                1: [frame(10.25, 0, conv), frame(10.3, 1, conv)]}
        index = pt.FrameIndex(logs, max_age=1.0)
        cases = [
            (9.99, None),          # before any frame
            (10.0, (0, 0)),        # a frame stamped at the very moment counts as before
            (10.05, (0, 0)),
            (10.19, (0, 1)),
            (10.22, (0, 2)),
            (10.26, (1, 0)),       # the newest frame of any camera wins
            (10.5, (1, 1)),
            (11.29, (1, 1)),
            (11.31, None),         # the last frame is too old to have made this line
        ]
        for unix, expected in cases:
            with self.subTest(unix=unix):
                m = index.latest_before(unix)
                self.assertEqual(None if m is None else (m.camera, m.frame.index), expected)

    def test_logs_need_not_be_in_order(self):
        conv = transform(0.1, 2.8, 0.0, (0, 0, 500))
        index = pt.FrameIndex({0: [frame(2.0, 1, conv), frame(1.0, 0, conv)]})
        self.assertEqual(index.latest_before(1.5).frame.index, 0)


def synthetic_run(offset_mm=3.0, turn_deg=2.0, lines_per_camera=20, fixed_every=5):
    """Two cameras, one after the other, each frame 1/30 s apart; a cam line every
    0.1 s, its pose the latest frame's moved by offset_mm along x and turned by
    turn_deg; every fixed_every-th line without the marker."""
    truth, received = {0: [], 1: []}, []
    t0 = 1700000000.0
    n = 0
    for cam in (0, 1):
        start = t0 + cam * lines_per_camera * 0.1
        frames = []
        for k in range(lines_per_camera * 3):
            t = start + k / 30.0
            a, b, c = 0.3 + 0.01 * k, 2.6 + 0.003 * k, -0.2
            pos = (10.0 + k, -5.0 - cam * 40, 480.0 - 2 * k)
            frames.append(frame(round(t, 3), k, transform(a, b, c, pos)))
        truth[cam] = frames
        for i in range(lines_per_camera):
            at = start + 0.1 * i + 0.02
            n += 1
            if fixed_every and n % fixed_every == 0:
                received.append(Received(FIXED, at - t0, at))
                continue
            src = max((f for f in frames if f.unix <= at), key=lambda f: f.unix)
            m = pt.invert(src.conv)
            r = pt.matmul([row[:3] for row in m], pt.rot_z(math.radians(turn_deg)))
            moved = [r[i] + [m[i][3] + (offset_mm if i == 0 else 0.0)] for i in range(3)]
            received.append(Received(line(pt.pose_from_inverse(moved)), at - t0, at))
    lines = [Received("anim -1 -1 1 0", 0.0, t0 - 0.5), *received,
             Received("quit", 4.1, t0 + 4.1)]
    cameras = {0: CameraInfo("Desk Camera", 640, 480), 1: CameraInfo("Side Camera", 320, 240)}
    return lines, truth, cameras


class SummaryTest(unittest.TestCase):
    def setUp(self):
        lines, truth, cameras = synthetic_run()
        self.truth = truth
        self.summary = demo_summary.summarise(lines, truth, cameras, 0, ["[Quorvel] hello"], 4.2)

    def test_counts_rate_and_seen_share(self):
        s = self.summary
        self.assertEqual(s.lines, 42)
        self.assertEqual(s.other_lines, ["anim -1 -1 1 0", "quit"])
        self.assertEqual(len(s.cam_lines), 40)
        self.assertEqual(s.seen, 32)
        self.assertAlmostEqual(s.seen_share, 0.8)
        self.assertAlmostEqual(s.tracking_seconds, 3.9, places=5)
        self.assertAlmostEqual(s.rate, 10.0, places=5)

    def test_errors_per_camera_and_overall(self):
        groups = self.summary.per_camera()
        self.assertEqual(sorted(groups), [0, 1])
        for lines in [*groups.values(), self.summary.cam_lines]:
            stats = demo_summary.ErrorStats.of(lines)
            self.assertEqual(stats.count, sum(1 for l in lines if l.seen))
            self.assertAlmostEqual(stats.position_median, 3.0, places=3)
            self.assertAlmostEqual(stats.position_p90, 3.0, places=3)
            self.assertAlmostEqual(stats.angle_median, 2.0, places=3)
        self.assertAlmostEqual(self.summary.switch_unix(), 1700000000.0 + 2.02, places=5)

    def test_lines_out_of_view_or_without_a_frame_are_not_compared(self):
        lines, truth, cameras = synthetic_run(fixed_every=0)
        for f in truth[0]:
            f.visible = False
        early = Received(line((1, 2, 3, 4, 5, 6)), 0.0, 1700000000.0 - 5)
        s = demo_summary.summarise([early, *lines], truth, cameras, 0, [])
        groups = s.per_camera()
        self.assertEqual(list(groups), [0, 1, None])
        self.assertEqual(demo_summary.ErrorStats.of(groups[0]).count, 0)
        self.assertTrue(math.isnan(demo_summary.ErrorStats.of(groups[0]).position_median))
        self.assertEqual(demo_summary.ErrorStats.of(groups[1]).count, 20)
        self.assertEqual(demo_summary.ErrorStats.of(groups[None]).count, 0)
        self.assertIn("no frame before the line", s.text())

    def test_light_phases_split_each_changing_cameras_lines_by_its_frames_time(self):
        lines, truth, cameras = synthetic_run()
        # camera 0's frames start at t0, one line every 0.1 s; every fifth line fixed
        s = demo_summary.summarise(lines, truth, cameras, 0, [], light_steps={0: [0.5, 1.2]})
        self.assertEqual(list(s.light_phases()), [0], "camera 1's light never changes")
        phases = s.light_phases()[0]
        self.assertEqual([p[:2] for p in phases], [(0.0, 0.5), (0.5, 1.2), (1.2, None)])
        self.assertEqual([p[2] for p in phases], [5, 7, 8])
        self.assertEqual(sum(p[3] for p in phases), 16)
        self.assertIn("during  0.5 s to 1.2 s", s.text())
        self.assertNotIn("the room's light", self.summary.text(), "no section without light changes")
        # The graph rebuilt on camera 0 after 1 s: its run, and its light, start over.
        for f in truth[0][30:]:
            f.index -= 30
        s = demo_summary.summarise(lines, truth, cameras, 0, [], light_steps={0: [0.5, 1.2]})
        self.assertEqual([p[2] for p in s.light_phases()[0]], [10, 10, 0])
        self.assertEqual(demo_summary.light_steps_of({"cameras": [
            {"scene": {}}, {"scene": {"light_steps": [{"at_s": 7}, {"at_s": 4}]}}]}), {1: [4.0, 7.0]})

    def test_text_names_what_the_reader_needs(self):
        text = self.summary.text()
        for part in ["tool exit code: 0 after 4.2 s", "40 cam", "'anim -1 -1 1 0'",
                     "10.00 lines/s over 3.9 s", "32 of 40 cam lines (80.0 %",
                     "[Quorvel] hello", "0 Desk Camera 640x480", "1 Side Camera 320x240"]:
            self.assertIn(part, text)
        all_row = next(r for r in text.splitlines() if r.strip().startswith("all"))
        self.assertEqual(all_row.split()[1:5], ["40", "32", "40", "32"])
        self.assertEqual([float(v) for v in all_row.split()[5:]], [3.0, 3.0, 2.0, 2.0])

    def test_percentile(self):
        self.assertEqual(demo_summary.percentile([5, 1, 3], 50), 3)
        self.assertAlmostEqual(demo_summary.percentile(list(range(11)), 90), 9.0)
        self.assertAlmostEqual(demo_summary.percentile([0, 10], 90), 9.0)
        self.assertTrue(math.isnan(demo_summary.percentile([], 50)))


class OutputsTest(unittest.TestCase):
    def test_summary_transcript_truth_and_plot_are_written(self):
        lines, truth, cameras = synthetic_run()
        summary = demo_summary.summarise(lines, truth, cameras, 0, [], 4.2)
        result = types.SimpleNamespace(stderr=[(0.1, "[Quorvel] hello")],
                                       to_json=lambda: {"exit_code": 0})
        with tempfile.TemporaryDirectory() as d:
            log = os.path.join(d, "truth-camera0.log")
            with open(log, "w") as f:
                f.write("1700000000.000 0 0" + " 0.000000" * 12 + "\n")
            out = os.path.join(d, "out")
            os.mkdir(out)
            paths = dict(demo.write_outputs(out, summary, truth, {"cameras": [
                {"name": "Desk Camera"}, {"name": "Side Camera", "width": 320, "height": 240}]},
                result, {0: log}))
            with open(paths["summary:"]) as f:
                self.assertEqual(f.read(), summary.text() + "\n")
            with open(paths["transcript:"]) as f:
                doc = json.load(f)
            self.assertEqual(doc["stand_in"], {"exit_code": 0})
            self.assertEqual(doc["stderr"], ["[Quorvel] hello"])
            # The saved transcript is enough to sum the run up again.
            self.assertEqual(demo_summary.from_transcript(doc).text(), summary.text())
            self.assertTrue(os.path.exists(os.path.join(out, "truth-camera0.log")))
            if not (demo_plot.has_matplotlib() or demo_plot.other_python()):
                self.assertTrue(paths["plot:"].startswith("not drawn"))
                self.assertFalse(os.path.exists(os.path.join(out, "demo-plot.png")))
                self.skipTest("no python3 with matplotlib: the plot itself is not drawn")
            with open(paths["plot:"], "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
            self.assertGreater(os.path.getsize(paths["plot:"]), 10_000)

    def test_plot_series(self):
        lines, truth, cameras = synthetic_run(offset_mm=0.0, turn_deg=0.0)
        data = demo_plot.series(demo_summary.summarise(lines, truth, cameras, 0, []))
        self.assertEqual(len(data["tracked"]), 32)
        self.assertEqual(len(data["truth"]), 40)
        self.assertAlmostEqual(data["switch"], 2.0)
        t, cam, *pos = data["tracked"][0]
        self.assertEqual((round(t, 6), cam), (0.0, 0))
        for got, want in zip(pos, data["truth"][0][2:]):
            self.assertAlmostEqual(got, want, delta=1e-3)
        # With the logs, the true path has every frame from the first line to the last.
        whole = demo_plot.series(demo_summary.summarise(lines, truth, cameras, 0, []), truth)
        self.assertEqual(len(whole["truth"]), 60 + 58)
        self.assertEqual(whole["tracked"], data["tracked"])


class LiveViewTest(unittest.TestCase):
    def make(self, tty, logs=None, columns=200):
        self.now = 1000.0
        out = io.StringIO()
        view = demo_view.LiveView(out, logs or {}, {0: "0 640x480", 1: "1 320x240"}, tty=tty,
                                  clock=lambda: self.now, columns=lambda: columns)
        return view, out

    def test_a_terminal_line_fits_the_width_and_keeps_what_matters_most(self):
        seen = b"cam 4.777778 23.888889 -9.555556 -61.352110 -53.239449 -72.811266\r\n"
        cases = [
            # columns, the line after it, what the redraw must still show
            (80, None, ["no cam line yet"]),
            (80, (FIXED + "\r\n").encode(), ["marker not seen", "lines", "/s"]),
            (80, seen, ["x   4.78 z  23.89 -y  -9.56", "A  -61 B -53 C  -73"]),
            (60, seen, ["x   4.78 z  23.89 -y  -9.56"]),
            (40, seen, ["lines", "cam -"]),
            (12, seen, []),
        ]
        for columns, line, shown in cases:
            with self.subTest(columns=columns, line=line):
                view, out = self.make(tty=True, columns=columns)
                self.now = 1123.4
                for _ in range(1234):
                    view.on_line(b"anim -1 -1 1 0\r\n", 0.0, self.now)
                if line is not None:
                    view.on_line(line, 0.0, self.now)
                view.draw()
                view.draw()
                for redraw in out.getvalue().split("\r")[1:]:
                    self.assertLess(len(redraw), columns, repr(redraw))
                for part in shown:
                    self.assertIn(part, out.getvalue())
        # A file gets the whole line whatever the terminal's width.
        view, out = self.make(tty=False, columns=40)
        view.on_line(seen, 0.0, self.now)
        view.draw()
        self.assertIn("A   -61.4 B  -53.2 C   -72.8", out.getvalue())

    def test_status_before_and_after_lines(self):
        view, _ = self.make(tty=True)
        self.assertIn("no cam line yet", view.status())
        view.on_line(b"anim -1 -1 1 0\r\n", 0.0, 1000.0)
        for k in range(10):
            self.now = 1000.1 + k * 0.1
            view.on_line((FIXED + "\r\n").encode(), 0.0, self.now)
        self.now = 1002.0
        status = view.status()
        self.assertIn("11 lines", status)
        self.assertIn(" 5.0/s", status)        # ten cam lines in the last two seconds
        self.assertIn("marker not seen", status)
        self.now = 1002.55
        self.assertIn(" 2.5/s", view.status())
        view.on_line(b"cam 4.777778 23.888889 -9.555556 -61.352110 -53.239449 -72.811266\r\n",
                     0.0, self.now)
        status = view.status()
        self.assertIn("seen  x    4.78 z   23.89 -y   -9.56", status)
        self.assertIn("A   -61.4 B  -53.2 C   -72.8", status)

    def test_camera_from_the_growing_truth_logs(self):
        with tempfile.TemporaryDirectory() as d:
            logs = {0: os.path.join(d, "t0.log"), 1: os.path.join(d, "t1.log")}
            view, _ = self.make(tty=True, logs=logs)
            zeros = " 0" * 12
            self.assertIn("camera -", view.status())
            with open(logs[0], "w") as f:
                f.write(f"999.9 0 1{zeros}\n1000.0 1 1{zeros}\n")
            self.assertIn("camera 0 640x480", view.status())
            with open(logs[1], "w") as f:
                f.write("1000.05 0 1" + zeros + "\n1000.08 1 1 0.5")   # a torn last line
            self.assertIn("camera 1 320x240", view.status())
            self.now = 1002.0      # neither camera rendered for a second
            self.assertIn("camera -", view.status())

    def test_terminal_redraws_in_place_and_a_file_gets_whole_lines(self):
        view, out = self.make(tty=True)
        view.on_line((FIXED + "\r\n").encode(), 0.0, 1000.0)
        view.draw()
        view.on_line(b"cam 1 2 3 4 5 6\r\n", 0.0, 1000.0)
        view.draw()
        text = out.getvalue()
        self.assertEqual(text.count("\r"), 2)
        self.assertNotIn("\n", text)
        first, second = text.split("\r")[1:]
        self.assertGreaterEqual(len(second), len(first))   # padded over the longer one
        view.stop()
        self.assertTrue(out.getvalue().endswith("\n"))

        view, out = self.make(tty=False)
        view.draw()
        view.draw()
        self.assertEqual(out.getvalue().count("\n"), 2)
        self.assertNotIn("\r", out.getvalue())


if __name__ == "__main__":
    unittest.main()
