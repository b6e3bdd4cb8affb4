"""The capture graph itself, as both Windows build it for the tool: graph_probe makes the
tool's calls alone (camera, grabber, null renderer, DV filters, Overlay Mixer, the two
branches, the video window, Run) and prints every answer.  Under Wine it runs on our
virtual camera in the "vcam" prefix, on the POSIX layer on the same camera; where the
two differ, the Windows documentation says which is right.

Filters are compared by class, not by name: the builder names what it inserts as it
likes (Wine "0001", "0002"; our layer by the filter's own name)."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from test_frame_path import NAMES, FramePathTestCase, blank, orbit, run_program
from wine_support import WIN_BUILD, dos_path

PROBE_EXE = os.path.join(WIN_BUILD, "winapps", "graph_probe", "graph_probe.exe")
PROBE_POSIX = os.environ.get("QUORVEL_GRAPH_PROBE", "")
CHECK_EXE = os.path.join(WIN_BUILD, "check", "quorvel_check.exe")

SMART_TEE = "{CC58E280-8AA1-11D1-B3F1-00AA003761C5}"
VIDEO_RENDERER = "{70E102B0-5556-11CE-97C0-00AA0055595A}"
OVERLAY_MIXER = "{CD8743A1-3736-11D0-9E69-00C04FD7C15B}"
GRABBER = "{C1F400A0-3F08-11D3-9F0B-006008039E37}"
NULL_RENDERER = "{C1F400A4-3F08-11D3-9F0B-006008039E37}"

PIN_CATEGORY_CAPTURE = "{FB6C4281-0353-11D1-905F-0000C0CC16BA}"

VFW_E_NOT_CONNECTED = "80040209"
VFW_E_WRONG_STATE = "80040227"
VFW_S_NOPREVIEWPIN = "0004027e"
VFW_E_CANNOT_CONNECT = "80040217"


class Probe:
    """One probe's answers: key -> list of values, and the links by class."""

    def __init__(self, text):
        self.lines = text.splitlines()
        self.values = {}
        classes = {}
        for line in self.lines:
            key, _, rest = line.partition(" ")
            self.values.setdefault(key, []).append(rest)
            if key == "filter":
                name, _, clsid = rest.rpartition(" ")
                classes[name] = "camera" if name == "Capture Filter" else clsid
        self.links = set()
        for rest in self.values.get("link", []):
            src, _, tail = rest.partition(" -> ")
            dst, _, size = tail.rpartition(" ")
            s_filter, _, s_pin = src.rpartition("/")
            d_filter, _, d_pin = dst.rpartition("/")
            self.links.add((classes.get(s_filter, s_filter), s_pin, classes.get(d_filter, d_filter), d_pin, size))

    def one(self, key):
        return self.values.get(key, [None])[0]


class GraphTest(FramePathTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for path, what in ((PROBE_EXE, "graph_probe.exe"), (PROBE_POSIX, "the POSIX graph_probe")):
            if not path or not os.path.exists(path):
                raise RuntimeError(f"{what} is not built: {path!r}")

    def probe(self, cameras, index=0, wait_ms=None):
        """(POSIX probe, Wine probe) on the same cameras; after Run each waits up to
        wait_ms for the grabber's first frame (the probe's own bound without it)."""
        d = tempfile.mkdtemp(prefix="quorvel-wine-probe-")
        try:
            settings = os.path.join(d, "vcam.json")
            with open(settings, "w") as f:
                json.dump({"cameras": cameras}, f)
            scenario = os.path.join(d, "scenario.json")
            with open(scenario, "w") as f:
                json.dump({"cameras": [dict(c, preview_pin=False) for c in cameras]}, f)
            env = self.prefix.env()
            env["QUORVEL_VCAM_SETTINGS"] = dos_path(settings)
            args = [str(index)] + ([] if wait_ms is None else [str(wait_ms)])
            wine = run_program([PROBE_EXE, *args], env)
            done = subprocess.run([PROBE_POSIX, *args], env=dict(os.environ, QUORVEL_SIM=scenario), cwd=d,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            posix = done.returncode, done.stdout.decode(), done.stderr.decode()
        finally:
            shutil.rmtree(d, ignore_errors=True)
        for side, (code, out, err) in (("posix", posix), ("wine", wine)):
            self.assertEqual(code, 0, f"{side}: {out!r} {err!r}")
        return Probe(posix[1]), Probe(wine[1])

    def test_the_builder_puts_a_smart_tee_behind_a_camera_without_a_preview_pin(self):
        posix, wine = self.probe([orbit(NAMES[0]), blank(NAMES[1])])
        size = "640x480x24"
        # The capture branch is rendered first, straight to the grabber; the preview
        # branch then puts the tee between the camera and the grabber.
        expected = {
            ("camera", "Capture", SMART_TEE, "Input", size),
            (SMART_TEE, "Capture", GRABBER, "Input", size),
            (GRABBER, "Output", NULL_RENDERER, "In", size),
            (SMART_TEE, "Preview", OVERLAY_MIXER, "Input0", size),
            (OVERLAY_MIXER, "Output", VIDEO_RENDERER, "Input", size),
        }
        for side, p in (("posix", posix), ("wine", wine)):
            with self.subTest(side=side):
                self.assertEqual(p.one("render_capture"), "00000000")
                self.assertEqual(p.one("render_preview"), VFW_S_NOPREVIEWPIN)
                self.assertEqual(p.links, expected)
                # Run may answer S_FALSE while a renderer waits for its first sample.
                self.assertIn(p.one("run"), ("00000000", "00000001"))

    def test_what_the_grabber_says_before_the_first_frame(self):
        # The camera's first frame is an hour away, so that no frame can have come
        # however long a loaded machine takes between Run and the question (a frame
        # 800 ms away came first once a stalled probe took longer than that).
        posix, wine = self.probe([dict(orbit(NAMES[0], 161, 120), first_frame_ms=3_600_000), blank(NAMES[1])],
                                 wait_ms=500)
        for side, p in (("posix", posix), ("wine", wine)):
            with self.subTest(side=side):
                self.assertEqual(p.one("buffer_unconnected"), VFW_E_NOT_CONNECTED)
                self.assertEqual(p.one("buffer_before_run"), VFW_E_WRONG_STATE)
                self.assertEqual(p.one("buffer_at_run"), VFW_E_WRONG_STATE)
                # Running without a frame is no buffer either, however long it lasts.
                self.assertEqual(p.one("buffer_later"), f"{VFW_E_WRONG_STATE} 0")

    def test_the_grabber_keeps_the_first_frame_in_rows_padded_to_four_bytes(self):
        posix, wine = self.probe([orbit(NAMES[0], 161, 120), blank(NAMES[1])])
        for side, p in (("posix", posix), ("wine", wine)):
            with self.subTest(side=side):
                # 161 pixels of 3 bytes are padded to 484-byte rows.
                self.assertEqual(p.one("buffer_later"), f"00000000 {484 * 120}")

    def test_the_video_window_is_a_visible_child_over_its_owner(self):
        posix, wine = self.probe([orbit(NAMES[0]), blank(NAMES[1])])
        for side, p in (("posix", posix), ("wine", wine)):
            with self.subTest(side=side):
                for key in ("put_owner", "put_style", "set_position"):
                    self.assertEqual(p.one(key), "00000000", key)
                # WS_CHILD | WS_VISIBLE, filling the owner's client area at (100, 100)
                self.assertEqual(p.one("video_window"), "1 50000000 100 100 320 240")

    def test_the_camera_pin_tells_its_category_and_its_one_format(self):
        # What ordinary capture programs ask of a camera; our layer has no
        # IKsPropertySet, as the tool asks for none, but lists the formats as Windows
        # does (the check program lists them).
        posix, wine = self.probe([dict(orbit(NAMES[0], 320, 240), fps=15), blank(NAMES[1])])
        self.assertEqual(wine.one("pin_category"), f"00000000 {PIN_CATEGORY_CAPTURE}")
        # 320 x 240 bottom-up 24-bit RGB at 15 frames a second (666667 x 100 ns),
        # which SetFormat takes back.
        self.assertEqual(wine.values.get("stream_caps"), ["320x240x24 666667 00000000"])
        self.assertEqual(posix.values.get("stream_caps"), wine.values.get("stream_caps"))

    def test_the_check_lists_the_formats_each_camera_offers_over_its_own_opengl_view(self):
        d = tempfile.mkdtemp(prefix="quorvel-wine-check-")
        try:
            settings = os.path.join(d, "vcam.json")
            with open(settings, "w") as f:
                json.dump({"cameras": [dict(orbit(NAMES[0], 320, 240), fps=15),
                                       dict(blank(NAMES[1]), format="YUY2")]}, f)
            program = os.path.join(d, "quorvel_check.exe")
            shutil.copy(CHECK_EXE, program)
            env = self.prefix.env()
            env["QUORVEL_VCAM_SETTINGS"] = dos_path(settings)
            code, out, err = run_program([program, "--no-box", "--seconds", "1"], env)
            with open(os.path.join(d, "quorvel-check.txt"), newline="") as f:
                report = f.read()
        finally:
            shutil.rmtree(d, ignore_errors=True)
        self.assertEqual(code, 0, err)
        # No Poser here: the check paints a window of its own in the key with OpenGL
        # (Wine's opengl32 on the X server's GLX) and judges every source over it.
        display = report.split("== Display ==")[1].split("== Cameras ==")[0]
        self.assertIn("Key window: Poser is not running; an OpenGL window of our own, painted in the key ff00ff",
                      display)
        lines = {l.strip().split(":")[0]: l.strip() for l in display.splitlines() if l.startswith("  ")}
        for source, answer in (
                ("screen, popup excluded from capture", "not available here: display affinity refused"),
                # Wine reads the DC of an OpenGL window back from the X screen, which has
                # nothing of it under the popup; beside the popup it has the key.
                ("the key window's own DC", "not available here: under Wine an OpenGL window's DC gives what "
                                            "the X screen shows of it, nothing where the popup covers it"),
                ("the screen with the popup on it", "showed the popup"),
                # The window paints itself again where the emptied popup uncovers it, as
                # Poser's view does; before it did, the screen kept the popup's picture.
                ("the screen, the popup emptied first", "showed the key (what the tool needs)")):
            with self.subTest(source=source):
                self.assertRegex(lines.get(source, ""), rf"^{re.escape(source)}: +{re.escape(answer)}", display)
        self.assertIn("A source that shows the key: the screen, the popup emptied first", display)
        for line in (f'Camera 0: "{NAMES[0]}"',
                     "Formats of camera 0: 1\r\n  0: 320x240 RGB24 at 15.0 frames a second\r\n",
                     "Formats of camera 1: 1\r\n  0: 320x240 YUY2 at 30.0 frames a second\r\n"):
            self.assertIn(line, report)
        self.assertTrue(report.rstrip().endswith("End of the check."), report[-300:])

    def test_a_yuy2_camera(self):
        # Windows converts YUY2 for the grabber (its YUV codec behind the AVI
        # Decompressor); our layer does so too.  Wine 8.0 has no such converter.
        posix, wine = self.probe([dict(orbit(NAMES[0], 320, 240), format="YUY2"), blank(NAMES[1])])
        self.assertEqual(posix.one("render_capture"), "00000000")
        self.assertEqual(posix.one("buffer_later"), f"00000000 {320 * 240 * 3}")
        self.assertEqual(wine.one("render_capture"), VFW_E_CANNOT_CONNECT)

    def test_skip_moves_to_the_device_asked_for_on_our_layer(self):
        posix, _ = self.probe([blank(NAMES[0]), blank(NAMES[1])], index=1)
        self.assertEqual(posix.one("selected"), NAMES[1])

    @unittest.expectedFailure
    def test_skip_moves_to_the_device_asked_for_under_wine(self):
        # Wine 8.0's device enumerator answers Skip(1) with S_OK and stays where it
        # was; Windows' moves on.  An unexpected pass means Wine now agrees.
        _, wine = self.probe([blank(NAMES[0]), blank(NAMES[1])], index=1)
        self.assertEqual(wine.one("skip"), "00000000")
        self.assertEqual(wine.one("selected"), NAMES[1])


if __name__ == "__main__":
    unittest.main()
