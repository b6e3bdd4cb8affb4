"""The tool's opt-in log: with [LOG] file= in Quorvel.ini it records the start, the
path and the camera's format at each graph, every box and the counts at the end; with
no such key the tool writes nothing at all beside itself."""

import re
import unittest

from e2e_support import GOOD_INI, QUIT, ToolTestCase, camera, quit_at, scenario

LOG_INI = GOOD_INI + "[LOG]\r\nfile=tool.log\r\n"
WINDOWS_11 = {"windows_version": "10.0.22631", "missing_classes": ["CLSID_OverlayMixer"]}
SEEN = [camera("Front Camera", fps=30, scene={"motion": "still", "distance": 450})]


def counts(text):
    m = re.search(r"counts \(at the end\): (\d+) ticks, (\d+) cam lines, (\d+) with the marker seen, "
                  r"(\d+) compositions in (\d+) ms", text)
    return tuple(int(v) for v in m.groups()[:4]) if m else None


class RunLogTest(ToolTestCase):
    def test_log_follows_the_run_on_each_path(self):
        for system, path in ((WINDOWS_11, "software path: Windows 8 or later"),
                             ({"windows_version": "6.1.7601"},
                              "classic path: older than Windows 8 and the Overlay Mixer is registered")):
            with self.subTest(path=path):
                s = scenario(cameras=SEEN, actions=[quit_at(1500)])
                s["system"] = system
                result = self.run_tool(ini=LOG_INI, scenario_=s, collect=["tool.log"])
                self.assertEqual(result.boxes, [], result.stderr)
                self.assertTrue(result.received.endswith(QUIT))
                log = result.collected["tool.log"]
                lines = log.splitlines()
                self.assertRegex(lines[0], r"^ +\d+\.\d{3} Quorvel \d+\.\d+\.\d+ started .*, \d\d-bit, Windows ")
                self.assertIn(f'graph: camera 0 "Front Camera", {path}', log)
                self.assertIn("camera format: 640x480 RGB24, 30.00 frames a second", log)
                self.assertTrue(lines[-2].endswith("exit 0") and "counts (at the end)" in lines[-1], lines[-2:])
                ticks, lines_sent, seen, compositions = counts(log)
                self.assertEqual(lines_sent, result.received.count(b"cam "))
                self.assertGreaterEqual(ticks, lines_sent)
                self.assertGreater(seen, 0, "the still camera sees the marker")
                self.assertLessEqual(seen, lines_sent)
                if system is WINDOWS_11:
                    self.assertIn("software key: ", log)
                    # The still camera's frames never change, nor does the screen: one picture.
                    self.assertEqual(compositions, 1)
                else:
                    self.assertEqual(compositions, 0)

    def test_tracked_video_makes_one_picture_per_tick(self):
        # A camera whose every frame differs: with video=latest the key would show each
        # of its 30 a second; with tracked only the frame of each tick, once its pose is out.
        s = scenario(cameras=[camera("Noise", fps=30, scene={"motion": "noise", "seed": 5})],
                     actions=[quit_at(1500)])
        s["system"] = WINDOWS_11
        result = self.run_tool(ini=LOG_INI + "[DISPLAY]\r\nvideo=tracked\r\n", scenario_=s,
                               collect=["tool.log"])
        self.assertEqual(result.boxes, [], result.stderr)
        ticks, lines_sent, _, compositions = counts(result.collected["tool.log"])
        self.assertGreaterEqual(lines_sent, 5)
        # Each tick's frame is new; a composition the pace defers still shows it, and the
        # key's mask may add one picture at the start.
        self.assertGreaterEqual(compositions, lines_sent // 2)
        self.assertLessEqual(compositions, lines_sent + 2)

    def test_every_box_is_in_the_log(self):
        ini = "[MARKER]\r\nname=Data/patt.quorvel\r\n[LOG]\r\nfile=tool.log\r\n"
        result = self.run_tool(ini=ini, scenario_=scenario(actions=[quit_at()]), collect=["tool.log"])
        self.assertEqual(len(result.boxes), 1)
        caption, text = re.match(r"\[(.*?)\] (.*)", result.boxes[0]).groups()
        self.assertIn(f"box [{caption}] {text}", result.collected["tool.log"])

    def test_nothing_is_written_without_the_key(self):
        s = scenario(cameras=SEEN, actions=[quit_at(800)])
        s["system"] = WINDOWS_11
        for ini in (GOOD_INI, GOOD_INI + "[LOG]\r\n", GOOD_INI + "[LOG]\r\nfile=\r\n"):
            with self.subTest(ini=ini):
                result = self.run_tool(ini=ini, scenario_=s)
                self.assertEqual(result.boxes, [], result.stderr)
                self.assertEqual(result.left, ["Data", "Quorvel.ini", "trace.txt"])


if __name__ == "__main__":
    unittest.main()
