"""Quorvel.py's own parts, without the tool: the pose on Poser's camera, the timeline,
and the settings."""

import math
import os
import random
import shutil
import tempfile
import unittest

from script_support import REPO, expected_frames, import_script

import pose_truth  # noqa: E402  (found through script_support)
import poser  # noqa: E402  (the stand-in)

Q = import_script()


def marker_to_camera(position, a, b, c):
    """The tool's view of a frame: a camera at position (mm, marker axes) whose axes
    in marker terms are Rz(a) . Ry(b) . Rz(c - a), as a marker-to-camera transform."""
    r = pose_truth.rotation_from_abc(a, b, c)
    rt = [[r[j][i] for j in range(3)] for i in range(3)]
    t = [-sum(rt[i][k] * position[k] for k in range(3)) for i in range(3)]
    return [rt[i] + [t[i]] for i in range(3)]


# (camera position in mm, a, b, c): the tool's angles in radians.  b near pi looks
# straight down at the marker, where Poser's yaw and roll run together.  (Closer than
# about 1e-6 to pi the tool's own three angles lose the pose, so that is not tried.)
POSES = [
    ((0.0, 0.0, 500.0), 0.3, math.pi - 1e-4, 0.1),
    ((0.0, 0.0, 500.0), 1.5707963, math.pi - 1e-3, 0.0),
    ((120.0, -300.0, 420.0), 2.0, 2.6, 0.4),
    ((-250.0, 80.0, 300.0), -2.5, 2.2, -1.0),
    ((10.0, 600.0, 50.0), 1.2, 1.7, 3.0),       # low, from the marker's far side
    ((-400.0, -400.0, 150.0), -0.7, 1.9, -2.9),
    ((0.0, -500.0, 1.0), 0.0, 1.5707, 0.0),     # almost on the floor, looking along it
]


class PoseOnPoserTest(unittest.TestCase):
    """The dials, set on the stand-in's cameras, must put Poser's camera where the
    truth says, whatever the camera model and length unit."""

    def check(self, camera_name, unit, unit_mm):
        scene = poser.configure()
        camera = Q.PoserCamera(poser, scene, camera_name)
        previous = None
        for position, a, b, c in POSES:
            with self.subTest(camera=camera_name, unit=unit, position=position):
                frame = pose_truth.TruthFrame(0.0, 0, True, marker_to_camera(position, a, b, c))
                # The line as the tool prints it, six decimals.
                text = " ".join("%f" % v for v in pose_truth.cam_values(frame.conv))
                values = [float(v) for v in text.split()]
                values[:3] = [v * 1.0 / unit_mm for v in values[:3]]
                pos, rot = Q.camera_in_poser(values, unit_mm)
                dials = Q.camera_dials(pos, rot, camera.orbiting, previous)
                previous = dials
                camera.set(dials)
                got_pos, got_rot = pose_truth.world_of_poser(camera.actor.WorldMatrix())
                err = pose_truth.poser_error(got_pos, got_rot, frame)
                self.assertLess(err.position_mm, 0.1)
                self.assertLess(err.angle_deg, 0.01)

    def test_dolly_camera_in_millimetres(self):
        self.check("Dolly Camera", "mm", 1.0)

    def test_orbiting_camera_in_inches(self):
        self.check("Main Camera", "in", 25.4)

    def test_straight_down_is_pitch_minus_90(self):
        pos, rot = Q.camera_in_poser((0.0, 23.888889, -0.0, 30.0, -90.0, 10.0), 1.0)
        dials = Q.camera_dials(pos, rot, False)
        self.assertAlmostEqual(dials["pitch"], -90.0, places=4)
        self.assertEqual(dials["roll"], 0.0)
        self.assertAlmostEqual(dials["y"] * Q.MM_PER_PNU, 500.0, delta=0.01)

    def test_angles_keep_turning_past_half_a_turn(self):
        # A camera circling the marker: yaw goes on past 180 instead of jumping to
        # -180, which Poser would interpolate the long way round between keys.
        yaws = []
        previous = None
        for k in range(0, 400, 20):
            t = math.radians(k)
            rot = [[math.cos(t), 0.0, math.sin(t)], [0.0, 1.0, 0.0],
                   [-math.sin(t), 0.0, math.cos(t)]]
            previous = Q.camera_dials([0.0, 0.3, 0.0], rot, False, previous)
            yaws.append(previous["yaw"])
        self.assertEqual([round(y) for y in yaws], list(range(0, 400, 20)))

    def test_focal_length_from_the_field_of_view(self):
        for fov, film, focal in ((90.0, 36.0, 18.0), (60.0, 36.0, 18.0 * math.sqrt(3))):
            s = Q.Settings(dict(Q.SETTINGS, fov=str(fov), film_width=str(film)), "/")
            self.assertAlmostEqual(s.focal, focal, places=9)
        self.assertIsNone(Q.Settings(dict(Q.SETTINGS, fov="off"), "/").focal)


    def test_poser_turns_its_view_to_the_lens_centre_of_the_calibration(self):
        calibration = os.path.join(REPO, "data", "Data", "camera_para.dat")
        dx, dy = Q.read_lens_centre(calibration)
        # Our sample webcam: fx 752.6, fy 750.1, centre (321.7, 237.8) in 640 x 480.
        self.assertAlmostEqual(dx, (319.5 - 321.7) / 752.6, places=9)
        self.assertAlmostEqual(dy, (239.5 - 237.8) / 750.1, places=9)
        # Poser's view looks along its -Z, +Y up; the PC camera's ray through its
        # picture's middle is (dx, dy, 1) with y down.
        turn = Q.lens_turn((dx, dy))
        forward = [-turn[i][2] for i in range(3)]
        for got, want in zip(forward, (dx, -dy, -1.0)):
            self.assertAlmostEqual(got / -forward[2], want / 1.0, places=12)
        self.assertAlmostEqual(sum(v * v for v in forward), 1.0, places=12)
        with tempfile.TemporaryDirectory() as d:
            short = os.path.join(d, "camera_para.dat")
            with open(calibration, "rb") as f:
                record = f.read()
            with open(short, "wb") as f:
                f.write(record[:100])
            self.assertIsNone(Q.read_lens_centre(short))
            self.assertIsNone(Q.read_lens_centre(os.path.join(d, "none.dat")))
        with self.assertRaises(Q.SettingsError):
            Q.Settings(dict(Q.SETTINGS, lens_centre="middle"), "/")


class StandInCameraTest(unittest.TestCase):
    """The stand-in's cameras against the worked examples of Poser's channel order."""

    def test_an_orbiting_camera_pitched_down_stands_above_the_origin(self):
        cam = poser.configure().Actor("Aux Camera")
        for code, v in ((poser.kParmCodeXTRAN, 0.0), (poser.kParmCodeYTRAN, 0.0),
                        (poser.kParmCodeZTRAN, 100.0), (poser.kParmCodeXROT, -90.0)):
            cam.ParameterByCode(code).SetValue(v)
        pos, rot = pose_truth.world_of_poser(cam.WorldMatrix())
        for got, want in zip(pos, (0.0, 100.0, 0.0)):
            self.assertAlmostEqual(got, want, places=9)
        self.assertAlmostEqual(rot[1][2], 1.0, places=9, msg="its back points up")

    def test_a_dolly_camera_stands_at_its_dolly_values(self):
        cam = poser.configure().Actor("Dolly Camera")
        for code, v in ((poser.kParmCodeXTRAN, 0.3), (poser.kParmCodeYTRAN, 0.5),
                        (poser.kParmCodeZTRAN, -2.0), (poser.kParmCodeXROT, -50.0),
                        (poser.kParmCodeYROT, 120.0)):
            cam.ParameterByCode(code).SetValue(v)
        pos, _ = pose_truth.world_of_poser(cam.WorldMatrix())
        self.assertEqual(pos, (0.3, 0.5, -2.0))


def yawing(degrees):
    """A rotation turned about Poser's Y (up) by degrees."""
    t = math.radians(degrees)
    return [[math.cos(t), 0.0, math.sin(t)], [0.0, 1.0, 0.0], [-math.sin(t), 0.0, math.cos(t)]]


def rx(t):
    c, s = math.cos(t), math.sin(t)
    return [[1.0, 0.0, 0.0], [0.0, c, -s], [0.0, s, c]]


def noisy(rng, sigma_mm, sigma_deg, position, degrees):
    return ([p + rng.gauss(0.0, sigma_mm) for p in position],
            Q._mul(yawing(degrees), Q._mul(rx(math.radians(rng.gauss(0.0, sigma_deg))),
                                           Q._rz(math.radians(rng.gauss(0.0, sigma_deg))))))


class SteadyPoseTest(unittest.TestCase):
    """The filter with the defaults, ten poses a second as the tool sends them."""

    def filter(self):
        s = Q.Settings(dict(Q.SETTINGS), "/")
        return s.smoother()

    def test_off_is_no_filter(self):
        self.assertIsNone(Q.Settings(dict(Q.SETTINGS, smoothing="off"), "/").smoother())

    def test_a_still_camera_stands_steadier_at_any_distance(self):
        # The noise the tracker has in dim light: it grows with the distance.
        for distance, sigma_mm, sigma_deg in ((500.0, 0.5, 0.05), (1500.0, 5.0, 0.2)):
            with self.subTest(distance=distance):
                f, rng = self.filter(), random.Random(4)
                raw, out = [], []
                for i in range(200):
                    pos, rot = noisy(rng, sigma_mm, sigma_deg,
                                     [0.0, distance * 0.6, distance * 0.8], 30.0)
                    got = f(i * 0.1, pos, rot)
                    if i >= 20:
                        raw.append((pos, rot))
                        out.append(got)
                self.assertGreater(self.spread_mm(raw) / self.spread_mm(out), 4.0)
                self.assertGreater(self.spread_deg(raw) / self.spread_deg(out), 4.0)

    @staticmethod
    def spread_mm(poses):
        n = len(poses)
        mean = [sum(p[0][i] for p in poses) / n for i in range(3)]
        return math.sqrt(sum(sum((p[0][i] - mean[i]) ** 2 for i in range(3)) for p in poses) / n)

    @staticmethod
    def spread_deg(poses):
        """RMS angle from the still camera's true turn."""
        return math.sqrt(sum(pose_truth.rotation_error_deg(p[1], yawing(30.0)) ** 2
                             for p in poses) / len(poses))

    def test_a_moving_camera_trails_by_less_than_a_tick(self):
        # Round the marker at arm's length, 150 mm/s and 20 degrees a second: the
        # demo's kind of pace.  Behind by less than where it was a tick before.
        f = self.filter()

        def at(t):
            w = math.radians(20.0) * t
            return [400.0 * math.sin(w), 300.0, 400.0 * math.cos(w)], yawing(20.0 * t)
        for i in range(60):
            pos, rot = f(i * 0.1, *at(i * 0.1))
        now, before = at(5.9), at(5.8)
        tick_mm = math.sqrt(sum((a - b) ** 2 for a, b in zip(now[0], before[0])))
        self.assertLess(math.sqrt(sum((a - b) ** 2 for a, b in zip(pos, now[0]))), tick_mm)
        self.assertLess(pose_truth.rotation_error_deg(rot, now[1]), 2.0)

    def test_the_rotation_takes_the_short_way_through_a_wrap(self):
        # Yaw from 170 to 190 degrees: the filtered rotation never swings back
        # through 0, as three filtered angles would.
        f = self.filter()
        for i in range(40):
            degrees = 170.0 + i * 0.5
            _, rot = f(i * 0.1, [0.0, 300.0, 400.0], yawing(degrees))
            self.assertLess(pose_truth.rotation_error_deg(rot, yawing(degrees)), 3.0, degrees)

    def test_a_lost_marker_starts_the_filter_afresh(self):
        follower = Q.PoseFollower(1.0, False, self.filter())
        line_a = (0.0, 23.888889, -0.0, 0.0, -90.0, 0.0)
        line_b = (19.111111, 14.333333, -4.777778, 30.0, -40.0, 5.0)
        plain = Q.PoseFollower(1.0, False).follow(line_b, 0.0)
        for t in range(10):
            follower.follow(line_a, t * 0.1)
        self.assertIsNone(follower.follow(Q.NO_MARKER, 1.0))
        got = follower.follow(line_b, 1.1)
        for dial in plain:
            self.assertAlmostEqual(got[dial], plain[dial], places=9, msg=dial)
        # Without the gap the same line is pulled towards the old pose.
        held = Q.PoseFollower(1.0, False, self.filter())
        for t in range(10):
            held.follow(line_a, t * 0.1)
        self.assertGreater(abs(held.follow(line_b, 1.1)["x"] - plain["x"]) * Q.MM_PER_PNU, 1.0)


class SteadinessMeasureTest(unittest.TestCase):
    """The bench's and the demo's yardsticks, on paths whose answer is known."""

    def test_the_delay_found_is_the_delay_put_in(self):
        import steadiness

        def frame(t):
            # A camera circling the marker at 400 mm, 0.3 m up, as a truth log has it.
            w = 0.6 * t
            pos = [400.0 * math.sin(w), 300.0, 400.0 * math.cos(w)]
            rot = Q._mul(yawing(math.degrees(w)), rx(math.radians(-30.0)))
            return pos, rot
        path = [(t / 30.0, frame(t / 30.0)[0], Q.quaternion(frame(t / 30.0)[1]))
                for t in range(300)]
        for delay in (0.0, 0.07, 0.2):
            with self.subTest(delay=delay):
                poses = [(t / 10.0,) + frame(t / 10.0 - delay) for t in range(5, 95)]
                got_pos, got_ang, rms = steadiness.best_delay(poses, path)
                self.assertAlmostEqual(got_pos, delay, delta=0.003)
                self.assertAlmostEqual(got_ang, delay, delta=0.003)
                self.assertLess(rms, 0.5)

    def test_spread_of_a_known_scatter(self):
        import steadiness
        # Four poses 1 mm from their middle, turned 1 degree each way about Y.
        poses = [(0.0, [1.0, 0.0, 0.0], yawing(1.0)), (0.1, [-1.0, 0.0, 0.0], yawing(-1.0)),
                 (0.2, [0.0, 1.0, 0.0], yawing(1.0)), (0.3, [0.0, -1.0, 0.0], yawing(-1.0))]
        mm, deg = steadiness.spread(poses + [None])
        self.assertAlmostEqual(mm, 1.0, places=9)
        self.assertAlmostEqual(deg, 1.0, places=6)


TAKE_LINE = "19.111111 14.333333 -4.777778 30.000000 -40.000000 5.000000"
TAKE_LOST = "0.000000 -30.000000 -0.000000 0.000000 -45.000000 0.000000"


class TakeTest(unittest.TestCase):
    """apply_take on a hand-written take: where its keys go, and what it refuses."""

    def take(self, body):
        d = tempfile.mkdtemp(prefix="quorvel-take-")
        self.addCleanup(shutil.rmtree, d)
        path = os.path.join(d, "take.txt")
        with open(path, "w") as f:
            f.write("# camera = Dolly Camera\n# unit = mm\n# fov = off\n# smoothing = off\n"
                    + body)
        return path

    def test_keys_go_to_the_seen_frames_moved_by_the_offset(self):
        path = self.take("1 0.1 %s\n2 0.2 %s\n3 0.3 %s\n1 0.4 %s\n29 0.5 %s\n"
                         % (TAKE_LINE, TAKE_LOST, TAKE_LINE, TAKE_LINE, TAKE_LINE))
        want = Q.PoseFollower(1.0, True).follow([float(v) for v in TAKE_LINE.split()], 0.0)
        for offset, frames in ((0, [1, 3, 29]), (3, [4, 6])):    # 32 lies outside
            with self.subTest(offset=offset):
                scene = poser.configure(keyframes=True, frame=7)
                self.assertEqual(Q.apply_take(path, api=poser, frame_offset=offset), frames)
                self.assertEqual(scene.Frame(), 7)
                yaw = scene.Actor("Aux Camera").ParameterByCode(poser.kParmCodeYROT)
                self.assertEqual([f for f, _ in yaw.keys()], sorted(set([0] + frames)))
                for frame in frames:
                    self.assertAlmostEqual(yaw.value_at(frame), want["yaw"], places=9)
                focal = scene.Actor("Aux Camera").ParameterByCode(poser.kParmCodeFOCAL)
                self.assertEqual(len(focal.keys()), 1, "fov = off: the focal length untouched")

    def test_a_damaged_take_is_refused_with_its_line(self):
        for body, where in (("1 0.1 1 2 3\n", "line 5"), ("x 0.1 %s\n" % TAKE_LINE, "line 5"),
                            ("1 0.1 %s\n2 nan %s\n" % (TAKE_LINE, TAKE_LINE), "line 6")):
            with self.subTest(body=body):
                poser.configure(keyframes=True)
                with self.assertRaises(Q.SettingsError) as got:
                    Q.apply_take(self.take(body), api=poser)
                self.assertIn(where, str(got.exception))


class TimelineTest(unittest.TestCase):
    def test_frames_follow_the_anim_line(self):
        # (min, max, step, yoyo, current frame, frames in the scene) -> (low, high, start)
        cases = [
            ((2, 6, 1, 1, 10, 30), (2, 6, 2)),      # current outside: start at min
            ((0, 4, -1, 1, 2, 30), (0, 4, 2)),      # backwards, bouncing at 0
            ((0, 4, 3, 0, 0, 30), (0, 4, 0)),       # round again from min
            ((0, 4, -2, 0, 1, 30), (0, 4, 1)),      # backwards, round again from max
            ((-1, -1, 1, 0, 7, 30), (7, 7, 7)),     # the current frame only
            ((-1, 12, 2, 0, 5, 30), (5, 12, 5)),
            ((2, -1, 1, 1, 9, 30), (2, 9, 9)),
            ((0, 3, 5, 1, 0, 30), (0, 3, 0)),       # a step longer than the range
            ((3, 3, 2, 1, 3, 30), (3, 3, 3)),
            ((0, 0, 1, 0, 0, 1), (0, 0, 0)),        # a scene of one frame
        ]
        for (low, high, step, yoyo, current, frames), (lo, hi, start) in cases:
            with self.subTest(anim=(low, high, step, yoyo), current=current):
                t = Q.Timeline(low, high, step, yoyo, current, frames)
                self.assertEqual((t.low, t.high, t.frame()), (lo, hi, start))
                got = [t.advance() for _ in range(25)]
                self.assertEqual(got, expected_frames(lo, hi, step, yoyo, start, 25))
                self.assertEqual(t.notes, [])

    def test_out_of_range_values_are_fixed_and_said(self):
        cases = [((6, 2, 1, 0, 0, 30), (2, 6), "swapped"),
                 ((0, 100, 5, 1, 0, 30), (0, 29), "cut to fit"),
                 ((-5, 3, 1, 0, 0, 30), (0, 3), "cut to fit")]
        for args, (lo, hi), note in cases:
            with self.subTest(anim=args):
                t = Q.Timeline(*args)
                self.assertEqual((t.low, t.high), (lo, hi))
                self.assertTrue(any(note in n for n in t.notes), t.notes)

    def test_step_zero_stays(self):
        t = Q.Timeline(0, 9, 0, 1, 4, 30)
        self.assertEqual([t.advance() for _ in range(5)], [4] * 5)


class SettingsTest(unittest.TestCase):
    def read(self, text):
        with tempfile.TemporaryDirectory(prefix="quorvel-script-units-") as d:
            path = os.path.join(d, "Quorvel-script.ini")
            with open(path, "w") as f:
                f.write(text)
            return Q.load_settings(folder=d, path=path)

    def test_defaults_and_a_file_that_changes_some(self):
        s = self.read("# mine\n[Quorvel]\ncamera = \"Aux Camera\"\nkey=#00FF00\nunit = CM\n"
                      "tool = bin/q.exe\n")
        self.assertEqual(s.camera, "Aux Camera")
        self.assertEqual(s.key, 0x00ff00)
        self.assertEqual(s.unit_mm, 10.0)
        self.assertTrue(s.tool.endswith(os.path.join("bin", "q.exe")))
        self.assertTrue(os.path.isabs(s.tool))
        self.assertEqual((s.events, s.poll_ms, s.fov), ("auto", 15, 46.1))

    def test_a_byte_order_mark_and_either_encoding_of_a_name(self):
        for data in ("\ufeffcamera = Kamera \u00c4\r\n".encode("utf-8"),
                     "camera = Kamera \u00c4\r\n".encode("latin-1")):
            with tempfile.TemporaryDirectory(prefix="quorvel-script-units-") as d:
                path = os.path.join(d, "Quorvel-script.ini")
                with open(path, "wb") as f:
                    f.write(data)
                self.assertEqual(Q.load_settings(folder=d, path=path).camera, "Kamera \u00c4")

    def test_each_bad_value_has_its_message(self):
        cases = [
            ("colour = red\n", "line 1: unknown setting 'colour'"),
            ("just words\n", "line 1: expected name = value"),
            ("key = 0xff00ff00\n", "setting key: '0xff00ff00' is not a colour"),
            ("key = magenta\n", "setting key: 'magenta' is not a colour"),
            ("unit = yards\n", "setting unit: 'yards' is not one of"),
            ("fov = wide\n", "setting fov: 'wide' is not a number from 1.0 to 179.0"),
            ("fov = nan\n", "setting fov: 'nan' is not a number"),
            ("film_width = 0\n", "setting film_width: '0' is not a number"),
            ("events = threads\n", "setting events: 'threads' is not auto, timer or loop"),
            ("poll_ms = 2.5\n", "setting poll_ms: '2.5' is not a number from 1 to 1000"),
            ("connect_timeout = -1\n", "setting connect_timeout: '-1'"),
            ("log_lines = maybe\n", "setting log_lines: 'maybe' is neither on nor off"),
            ("camera =\n", "setting camera: empty"),
            ("smoothing = lots\n", "setting smoothing: 'lots' is neither on nor off"),
            ("smoothing_cutoff = 0\n", "setting smoothing_cutoff: '0' is not a number"),
            ("smoothing_beta = -1\n", "setting smoothing_beta: '-1' is not a number"),
            ("record = yes please\n", "setting record: 'yes please' is neither on nor off"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                with self.assertRaises(Q.SettingsError) as got:
                    self.read(text)
                self.assertIn(message, str(got.exception))

    def test_colour_keys(self):
        for text, value in (("ff00ff", 0xff00ff), ("#FF00FF", 0xff00ff), ("0x0000fe", 0xfe),
                            (" 123abc ", 0x123abc)):
            self.assertEqual(Q.parse_key(text), value)


if __name__ == "__main__":
    unittest.main()
