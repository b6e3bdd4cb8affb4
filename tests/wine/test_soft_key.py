"""The software colour key under Wine: the prefix "soft" reports Windows 10, so the real
exe leaves the Overlay Mixer alone (its stand-in is registered, but never asked for a
colour key or a video place) and shows the camera through its own layered popup over
the document window.  The robot looks at the popup from outside, reads the screen and
clicks through the popup; the Poser stand-in logs the clicks it receives."""

import os
import tempfile
import unittest

import test_frame_path as frames
from e2e_support import poser
from wine_support import Case

# Points of the document window (screen pixels) that the popup covers.
POINTS = ((900, 700), (200, 800), (640, 160))
CLICK = (900, 700)
KEY = "ff00ff"

WS_POPUP = 0x80000000
WS_EX_TRANSPARENT = 0x20
WS_EX_LAYERED = 0x80000
WS_EX_TOPMOST = 0x8


def pixel_steps():
    return [f"pixel {x} {y}" for x, y in POINTS]


class SoftKeyTest(frames.FramePathTestCase):
    prefix_name = "soft"

    def test_the_popup_shows_the_camera_and_lets_clicks_through_to_poser(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-wine-soft-") as d:
            clicks = os.path.join(d, "clicks.log")
            # Sleeps count from the dialog's showing, which comes once the graph runs.
            steps = ["dialog", "sleep 2500", "styles", *pixel_steps(), "sleep 1500", *pixel_steps(),
                     "click-at {} {}".format(*CLICK), "sleep 500", "click 105"]
            case = Case("software key", desktop=[poser()], key=KEY,
                        wine_env={"QUORVEL_POSER_CLICKS": frames.dos_path(clicks)},
                        **frames.user(steps, [{"at_ms": 4500, "command": 105}]))
            cameras = [frames.orbit(frames.NAMES[0]), frames.blank(frames.NAMES[1])]
            [(_, posix, wine)] = list(self.run_frames([(case, cameras)]))
            received = []
            if os.path.exists(clicks):
                with open(clicks) as f:
                    received = f.read().splitlines()
        self.assertEnds(posix, [], 0)
        self.assertEnds(wine, [], 0)
        r = wine.result

        # The software path: the mixer's stand-in was never handed a key or a place.
        self.assertEqual(wine.standins, [], "the Overlay Mixer took part")

        # Cam lines flow and follow the camera, as on the classic path.
        lines = wine.analysed()
        self.assertGreater(len(lines), 20)
        self.assertTracks(lines, "wine")

        # The video owner is a visible layered click-through popup over the document
        # window, on top, and never the foreground window.
        popups = [l.split() for l in r.lines_starting("style") if int(l.split()[2], 16) & WS_EX_LAYERED]
        self.assertEqual(len(popups), 1, r.events)
        _, style, exstyle, *rest = popups[0]
        style, exstyle = int(style, 16), int(exstyle, 16)
        self.assertTrue(style & WS_POPUP, hex(style))
        self.assertEqual(exstyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST),
                         WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST, hex(exstyle))
        self.assertEqual(tuple(map(int, rest[:4])), frames.DOCUMENT_RECT)
        self.assertEqual(rest[4:], ["visible=1", "foreground=0"])

        # Where the panel has the key, the screen shows the camera, and the picture
        # moves on between the two looks.
        shown = [l.split()[2] for l in r.lines_starting("pixel")]
        self.assertEqual(len(shown), 2 * len(POINTS), r.events)
        first, later = shown[:len(POINTS)], shown[len(POINTS):]
        for seen in (first, later):
            self.assertNotIn(KEY, seen, f"the key shows through: {shown}")
        self.assertNotEqual(first, later, "the popup was not updated")

        # A click on the popup's camera pixels reaches the document window below.
        self.assertEqual(r.lines_starting("hit"), ["{} {} wxWindowClass {}".format(*CLICK, frames.DOCUMENT)], r.events)
        x, y = CLICK[0] - frames.DOCUMENT_RECT[0], CLICK[1] - frames.DOCUMENT_RECT[1]
        self.assertEqual(received, [f"click {frames.DOCUMENT} {x} {y}"], r.events)

    def test_a_view_without_area_at_the_build_shows_the_video_after_fit_view(self):
        # The set-up cannot try a copy from Poser's window while the view has no area;
        # Fit View gives it one, and as Wine refuses such copies the screen must become
        # the source there, or the first composition fails (821) and the video is gone.
        # The key mask is then read from the screen, after the popup at its new size
        # was emptied: read at once, it held no key.
        moved = (100, 120, 740, 600)
        points = ((300, 300), (150, 550), (700, 160))
        steps = ["dialog", "sleep 1000", f"move {frames.DOCUMENT} " + " ".join(map(str, moved)), "sleep 300",
                 "click 104", *(["sleep 1500", *(f"pixel {x} {y}" for x, y in points)] * 2), "click 105"]
        case = Case("no area, then Fit View", desktop=[poser(rect=(100, 100, 100, 100))], key=KEY,
                    **frames.user(steps, [{"at_ms": 1000, "move": frames.DOCUMENT, "rect": list(moved)},
                                          {"at_ms": 1300, "command": 104}, {"at_ms": 4300, "command": 105}]))
        cameras = [frames.orbit(frames.NAMES[0]), frames.blank(frames.NAMES[1])]
        [(_, posix, wine)] = list(self.run_frames([(case, cameras)]))
        self.assertEnds(posix, [], 0)
        self.assertEnds(wine, [], 0)
        shown = [l.split()[2] for l in wine.result.lines_starting("pixel")]
        self.assertEqual(len(shown), 2 * len(points), wine.result.events)
        # Two looks, so a slow first composition is waited for; once there the video stays.
        looks = "".join("-" if KEY in shown[i:i + len(points)] else "v" for i in range(0, len(shown), len(points)))
        self.assertRegex(looks, r"^-*v+$", f"v: the video shows, -: the key does: {wine.result.events}")


if __name__ == "__main__":
    unittest.main()
