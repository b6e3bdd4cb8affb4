"""The real exe's whole frame path under Wine: our virtual camera (quorvel_vcam.dll)
films the marker, the stand-ins (quorvel_standins.dll) fill in the three classes Wine
lacks, and everything else in the graph is Wine's own.  Each case runs side by side
with the POSIX build on the same cameras, so the cam lines of both are held against
the truth the cameras logged.

The prefix "vcam" has both DLLs registered, with two devices named as NAMES; each case
points the camera at a settings file of its own (QUORVEL_VCAM_SETTINGS), so the devices
keep their names while what they film changes from case to case."""

import copy
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from wine_support import QUIT, WIN_BUILD, WINE, ZERO_ANIM, Behaviour, Case, WineTestCase, dos_path

# wine_support puts the whole-program tests' and the companion's folders on the path.
import pose_truth  # noqa: E402
from demo_summary import ErrorStats, Received, analyse  # noqa: E402
from e2e_support import FIXED  # noqa: E402

VCAM_DLL = os.path.join(WIN_BUILD, "winapps", "vcam", "quorvel_vcam.dll")
STANDINS_DLL = os.path.join(WIN_BUILD, "winapps", "standins", "quorvel_standins.dll")
NAMES = ("Quorvel Camera A", "Quorvel Camera B")
DOCUMENT = 30       # the document window's id in POSER_DESKTOP
DOCUMENT_RECT = (40, 60, 1240, 860)

CATEGORY_INSTANCES = "HKCR\\CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Instance"

# The POSIX demo's tolerance for a tracked pose against the truth.
POSITION_MM = 10.0
ANGLE_DEG = 2.0


def orbit(name, width=640, height=480, **scene):
    s = {"motion": "orbit", "marker_width": 80, "period_s": 8, "noise_sigma": 2}
    s.update(scene)
    return {"name": name, "width": width, "height": height, "fps": 30, "scene": s}


def blank(name):
    return {"name": name, "width": 320, "height": 240, "fps": 30, "scene": {"motion": "none"}}


def user(wine_steps, posix_actions):
    return {"steps": tuple(wine_steps), "actions": tuple(posix_actions)}


def quit_after(ms):
    """The user clicks Quit this long after the dialog shows."""
    return user(["dialog", f"sleep {ms}", "click 105"], [{"at_ms": ms, "command": 105}])


def run_program(args, env, timeout=120):
    """Runs a Wine program to its end: (exit code, stdout, stderr).  The output goes
    through files, not pipes, because a Wine helper that the program's first window
    starts inherits them and would hold a pipe open for seconds after the program."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run([WINE, *args], env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                              timeout=timeout).returncode
        out.seek(0)
        err.seek(0)
        return code, out.read().decode(errors="replace"), err.read().decode(errors="replace")


def register(args, env, what):
    """A regsvr32 run that the harness needs to succeed (registering the DLLs the cases
    run on, not a case's own refusal). Wine's regsvr32 has been seen to fail at random
    under load, so it is made again up to twice, each retry reported; the last failure
    is returned as it is."""
    for attempt in range(3):
        code, out, err = run_program(["regsvr32", "/s", *args], env)
        if code == 0 or attempt == 2:
            return code, out, err
        print(f"{what}: regsvr32 {' '.join(args)} gave {code} ({err.strip() or 'no reason given'});"
              f" retry {attempt + 1} of 2", file=sys.stderr)


def lines_with_times(result):
    """Every line the tool sent, with the Unix time its last byte arrived."""
    out, pending = [], b""
    for conn in result.connections[:1]:
        for chunk in conn.chunks:
            pending += chunk.data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                out.append(Received(line.decode("latin-1").rstrip("\r"), chunk.at, chunk.unix))
    return out


def cam_lines(result):
    return [r for r in lines_with_times(result) if r.text.startswith("cam ")]


def rate(lines):
    """Lines a second between the first and the last."""
    if len(lines) < 2:
        return 0.0
    return (len(lines) - 1) / (lines[-1].at - lines[0].at)


class Run:
    """What one case left on one side: the stand-in's result, the truth logs, and
    (under Wine) the stand-ins' log."""

    def __init__(self, result, truth, standins=()):
        self.result = result
        self.truth = truth
        self.standins = list(standins)

    def cam_lines(self):
        return cam_lines(self.result)

    def analysed(self):
        return analyse(self.cam_lines(), self.truth)

    def by_camera(self):
        groups = {}
        for line in self.analysed():
            groups.setdefault(line.camera, []).append(line)
        return groups


class FramePathTestCase(WineTestCase):
    prefix_name = "vcam"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for path in (VCAM_DLL, STANDINS_DLL):
            if not os.path.exists(path):
                raise RuntimeError(f"not built: {path}")
        cls.scratch = tempfile.mkdtemp(prefix="quorvel-wine-vcam-")
        settings = os.path.join(cls.scratch, "register.json")
        with open(settings, "w") as f:
            json.dump({"cameras": [blank(n) for n in NAMES]}, f)
        env = cls.prefix.env()
        env["QUORVEL_VCAM_SETTINGS"] = dos_path(settings)
        for dll in (VCAM_DLL, STANDINS_DLL):
            code, _, err = register([dos_path(dll)], env, cls.__name__)
            if code != 0:
                raise RuntimeError(f"regsvr32 {dll}: {code} {err}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def run_frames(self, cases):
        """Runs (case, cameras) pairs on both sides, the cameras written for each: the
        settings file of the virtual camera under Wine, the scenario's cameras on the
        POSIX layer (one capture pin, as the DLL has), each with a truth log.  Yields
        (case, posix Run, wine Run)."""
        dirs, prepared = [], []
        try:
            for case, cameras in cases:
                d = tempfile.mkdtemp(prefix="quorvel-wine-frames-")
                dirs.append(d)
                wine_cams, posix_cams = copy.deepcopy(cameras), copy.deepcopy(cameras)
                for i, (w, p) in enumerate(zip(wine_cams, posix_cams)):
                    if "images" in w:
                        continue
                    w["truth_log"] = dos_path(os.path.join(d, f"wine-truth-{i}.log"))
                    p["truth_log"] = os.path.join(d, f"posix-truth-{i}.log")
                for p in posix_cams:
                    p["preview_pin"] = False
                settings = os.path.join(d, "vcam.json")
                with open(settings, "w") as f:
                    json.dump({"cameras": wine_cams}, f)
                case.posix_cameras = tuple(posix_cams)
                case.wine_env = dict(case.wine_env or {}, QUORVEL_VCAM_SETTINGS=dos_path(settings),
                                     QUORVEL_STANDINS_LOG=dos_path(os.path.join(d, "standins.log")))
                prepared.append(case)
            for (case, posix, wine), d in zip(self.run_both(prepared), dirs):
                yield case, self._side(posix, d, "posix"), self._side(wine, d, "wine")
        finally:
            for d in dirs:
                shutil.rmtree(d, ignore_errors=True)

    @staticmethod
    def _side(result, d, side):
        truth = {}
        for name in sorted(os.listdir(d)):
            if name.startswith(f"{side}-truth-"):
                truth[int(name[len(side) + 7:-4])] = pose_truth.read_truth_log(os.path.join(d, name))
        standins = []
        log = os.path.join(d, "standins.log")
        if side == "wine" and os.path.exists(log):
            with open(log) as f:
                standins = f.read().splitlines()
        return Run(result, truth, standins)

    def both(self, posix, wine):
        return (("posix", posix), ("wine", wine))

    def assertEnds(self, run, boxes, exit_code):
        r = run.result
        # Under Wine the robot's reports too: its "exit" line tells the tool's own exit
        # code from one of Wine's.
        detail = f"stderr: {r.stderr}" + (f", robot: {r.events}" if hasattr(r, "events") else "")
        self.assertEqual(r.boxes, boxes, detail)
        self.assertEqual(r.exit_code, exit_code, detail)
        self.assertEqual(len(r.connections), 1)
        self.assertEqual(r.received.count(QUIT), 1, "not exactly one quit line")
        self.assertTrue(r.received.startswith(ZERO_ANIM), r.received[:40])

    def assertTracks(self, lines, what):
        stats = ErrorStats.of(lines)
        self.assertGreater(stats.count, 5, what)
        self.assertLess(stats.position_median, POSITION_MM, what)
        self.assertLess(stats.angle_median, ANGLE_DEG, what)


class TrackingTest(FramePathTestCase):
    def test_cam_lines_follow_the_truth_ten_times_a_second(self):
        case = Case("orbit", **quit_after(4000))
        for _, posix, wine in self.run_frames([(case, [orbit(NAMES[0]), blank(NAMES[1])])]):
            for side, run in self.both(posix, wine):
                with self.subTest(side=side):
                    self.assertEnds(run, [], 0)
                    lines = run.analysed()
                    self.assertGreater(len(lines), 25)
                    self.assertGreater(rate(run.cam_lines()), 8.0)
                    self.assertLessEqual(rate(run.cam_lines()), 10.5)
                    self.assertGreater(sum(l.seen for l in lines) / len(lines), 0.9)
                    self.assertEqual({l.camera for l in lines if l.compared}, {0})
                    self.assertTracks(lines, side)

    def test_a_slow_script_slows_the_lines_and_never_has_two_unanswered(self):
        case = Case("slow", behaviour=Behaviour(delay_ms=300), **quit_after(4000))
        for _, posix, wine in self.run_frames([(case, [orbit(NAMES[0]), blank(NAMES[1])])]):
            for side, run in self.both(posix, wine):
                with self.subTest(side=side):
                    self.assertEnds(run, [], 0)
                    lines = run.cam_lines()
                    self.assertGreater(len(lines), 6)
                    self.assertLess(rate(lines), 3.4)
                    conn = run.result.connections[0]
                    answers = [a.at for a in conn.answers]
                    # Each cam line after the first comes only once the one before it
                    # was answered.
                    for before, line in zip(answers, lines[1:]):
                        self.assertGreaterEqual(line.at, before)
                    self.assertTracks(run.analysed(), side)

    def test_no_marker_in_view_sends_the_fixed_pose(self):
        case = Case("no marker", **quit_after(2500))
        for _, posix, wine in self.run_frames([(case, [blank(NAMES[0]), blank(NAMES[1])])]):
            for side, run in self.both(posix, wine):
                with self.subTest(side=side):
                    self.assertEnds(run, [], 0)
                    lines = [l.encode() + b"\r\n" for l in (r.text for r in run.cam_lines())]
                    self.assertGreater(len(lines), 10)
                    self.assertEqual(set(lines), {FIXED})

    def test_a_camera_switch_tracks_the_new_camera_afresh(self):
        switch = user(["dialog", "sleep 2500", "select 1", "sleep 2500", "click 105"],
                      [{"at_ms": 2500, "select": 1}, {"at_ms": 5000, "command": 105}])
        cameras = [orbit(NAMES[0]), orbit(NAMES[1], 320, 240, azimuth_deg=120, distance_min=300,
                                          distance_max=420, tilt_max_deg=30)]
        for _, posix, wine in self.run_frames([(Case("switch", **switch), cameras)]):
            for side, run in self.both(posix, wine):
                with self.subTest(side=side):
                    self.assertEnds(run, [], 0)
                    groups = run.by_camera()
                    self.assertTracks(groups.get(0, []), f"{side}, before the switch")
                    # The live camera after the switch, whichever the system bound.
                    after = [l for l in run.analysed() if l.received.at > 3.2 and l.compared]
                    self.assertTracks(after, f"{side}, after the switch")
                    # The rebuilt graph streams afresh: some camera began again from
                    # its first frame, once for each of the two builds.
                    starts = sum(1 for frames in run.truth.values() for f in frames if f.index == 0)
                    self.assertEqual(starts, 2)
            with self.subTest(side="posix"):
                self.assertTracks(posix.by_camera().get(1, []), "posix, camera 1")

    @unittest.expectedFailure
    def test_under_wine_a_switch_reaches_the_second_camera(self):
        # Wine 8.0's device enumerator answers Skip with S_OK without moving, so the
        # tool's selectCamera binds the first device for every index; Windows moves.
        # Expected to fail until Wine moves; an unexpected pass fails the suite.
        switch = user(["dialog", "sleep 1500", "select 1", "sleep 2000", "click 105"], [])
        cameras = [orbit(NAMES[0]), orbit(NAMES[1], 320, 240)]
        for _, _, wine in self.run_frames([(Case("switch, Wine", **switch), cameras)]):
            self.assertTrue(wine.truth.get(1), "camera 1 never rendered a frame")


class ViewTest(FramePathTestCase):
    def test_fit_view_lays_the_video_over_the_moved_document_window(self):
        moved = (100, 120, 740, 600)
        steps = user(["dialog", "sleep 1000", f"move {DOCUMENT} " + " ".join(map(str, moved)), "sleep 300",
                      "click 104", "sleep 1500", "click 105"],
                     [{"at_ms": 1000, "move": DOCUMENT, "rect": list(moved)}, {"at_ms": 1300, "command": 104},
                      {"at_ms": 2800, "command": 105}])
        for _, posix, wine in self.run_frames([(Case("fit view", **steps), [orbit(NAMES[0]), blank(NAMES[1])])]):
            for side, run in self.both(posix, wine):
                with self.subTest(side=side):
                    self.assertEnds(run, [], 0)
            video = [tuple(map(int, l.split()[1:])) for l in wine.standins if l.startswith("VIDEO ")]
            self.assertEqual(video[0], DOCUMENT_RECT, wine.standins)
            self.assertEqual(video[-1], moved, wine.standins)

    def test_the_colour_key_reaches_the_overlay_mixer(self):
        table = [("ff00ff", 0x00FF00FF), ("123456", 0x00563412), ("ff0000", 0x000000FF), ("0", 0)]
        cases = [(Case(f"key {k}", key=k, **quit_after(800)), [blank(NAMES[0]), blank(NAMES[1])])
                 for k, _ in table]
        for (case, posix, wine), (_, ref) in zip(self.run_frames(cases), table):
            with self.subTest(case.name):
                self.assertEnds(posix, [], 0)
                self.assertEnds(wine, [], 0)
                keys = [l for l in wine.standins if l.startswith("COLORKEY ")]
                self.assertEqual(keys, [f"COLORKEY KeyType=3 PaletteIndex=0 LowColorValue=0x{ref:08x} "
                                        f"HighColorValue=0x{ref:08x}"])

    def test_the_camera_list_names_both_devices(self):
        steps = user(["dialog", "combo", "click 105"], [{"at_ms": 300, "command": 105}])
        for _, posix, wine in self.run_frames([(Case("list", **steps), [blank(NAMES[0]), blank(NAMES[1])])]):
            self.assertEnds(posix, [], 0)
            self.assertEnds(wine, [], 0)
            self.assertEqual(wine.result.lines_starting("item"), [f"0 {NAMES[0]}", f"1 {NAMES[1]}"])
            self.assertEqual(wine.result.lines_starting("combo"), ["2 0"])


class FailureTest(FramePathTestCase):
    def test_a_width_that_is_not_a_multiple_of_4_is_an_illegal_bufsize(self):
        cameras = [orbit(NAMES[0], 161, 120), blank(NAMES[1])]
        # The first frame's box ends the tool whenever the frame comes: no Quit races it.
        for _, posix, wine in self.run_frames([(Case("161 wide", **user(["dialog", "wait-boxes 1"], [])), cameras)]):
            for side, run in self.both(posix, wine):
                with self.subTest(side=side):
                    self.assertEnds(run, ["[Quorvel] illegal bufsize"], 1)
                    self.assertEqual(run.result.received, ZERO_ANIM + QUIT)

    def test_a_script_that_hangs_up(self):
        # The hang-up's box ends the tool whenever the third line goes: no Quit races it.
        case = Case("hang up", behaviour=Behaviour(close_after_lines=3), **user(["dialog", "wait-boxes 1"], []))
        for _, posix, wine in self.run_frames([(case, [blank(NAMES[0]), blank(NAMES[1])])]):
            for side, run in self.both(posix, wine):
                with self.subTest(side=side):
                    r = run.result
                    self.assertEqual(r.exit_code, 1, r.stderr)
                    self.assertEqual(r.lines, [ZERO_ANIM, FIXED, FIXED])
                    self.assertEqual(len(r.boxes), 1, r.boxes)
                    self.assertRegex(r.boxes[0], r"^\[Quorvel\] (send|recv)\(\) error: \d+$")


class RegistrationTest(FramePathTestCase):
    def test_unregistering_removes_every_device_and_registering_brings_them_back(self):
        env = self.prefix.env()
        listed = lambda: run_program(["reg", "query", CATEGORY_INSTANCES, "/s"], env)[1]  # noqa: E731
        self.assertEqual(listed().count("{54530F5D-D49D-4A9E-8C33-41370C70A8"), 4, listed())  # key and CLSID, twice
        try:
            code, _, err = register(["/u", dos_path(VCAM_DLL)], env, "unregistering")
            self.assertEqual(code, 0, err)
            self.assertNotIn("{54530F5D-D49D-4A9E-8C33-41370C70A8", listed())
        finally:
            settings = os.path.join(self.scratch, "register.json")
            env["QUORVEL_VCAM_SETTINGS"] = dos_path(settings)
            code, _, err = register([dos_path(VCAM_DLL)], env, "registering again")
            self.assertEqual(code, 0, err)
        for name in NAMES:
            self.assertIn(name, listed())

    def test_a_settings_file_with_a_mistake_is_refused_with_its_reason(self):
        table = [
            ("a misspelt key", {"camras": []}, "unknown key \"camras\""),
            ("nine cameras", {"cameras": [blank(f"Camera {i}") for i in range(9)]}, "at most 8 cameras"),
            ("a bad camera", {"cameras": [dict(blank("Camera"), width=0)]}, "cameras: [0].width: must be from 1"),
            ("not JSON", "{cameras", "not valid JSON"),
        ]
        for name, content, reason in table:
            with self.subTest(name), tempfile.TemporaryDirectory(prefix="quorvel-wine-reg-") as d:
                settings = os.path.join(d, "vcam.json")
                with open(settings, "w") as f:
                    f.write(content if isinstance(content, str) else json.dumps(content))
                env = self.prefix.env()
                env["QUORVEL_VCAM_SETTINGS"] = dos_path(settings)
                code, _, err = run_program(["regsvr32", "/s", dos_path(VCAM_DLL)], env)
                self.assertNotEqual(code, 0)
                self.assertIn(reason, err)
                self.assertIn(dos_path(settings), err)


if __name__ == "__main__":
    unittest.main()
