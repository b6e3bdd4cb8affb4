"""The ways a session of Quorvel.py goes wrong, each ending cleanly: Poser as it was,
no tool left running, and a message that says what happened."""

import json
import math
import os
import shutil
import time
import unittest

from script_support import (FAKE_TOOL, INI, ScriptTestCase, VirtualDisplay, orbit_scenario,
                            run_host, wx_python)

GOOD_INI = INI % ("80.0", 0, 3, 1, "on")


def fake_steps(*steps):
    return {"FAKE_STEPS": json.dumps(list(steps))}


def answers(run):
    """What the scripted tool received, one entry per receive."""
    out = []
    for line in run.stdout.splitlines():
        if line.startswith("{"):
            doc = json.loads(line)
            out.append(doc.get("recv", doc))
    return out


class FailureTest(ScriptTestCase):
    needs_tool = False

    def test_the_tool_ending_before_it_connects_is_reported_with_its_code(self):
        if not os.environ.get("QUORVEL_TOOL"):
            self.skipTest("needs the built tool")
        # No scenario: no Poser window on the simulated desktop, so the tool says so
        # and ends without connecting.
        inst = self.install(ini=GOOD_INI, settings={"events": "loop"})
        started = time.monotonic()
        run = run_host(inst)
        self.assertLess(time.monotonic() - started, 20)
        self.assertEqual(run.boxes, ["[Quorvel] Poser not running"])
        self.assertEqual(run.session["exit_code"], 0)
        self.assertIn("ended with exit code 0 before it connected", run.session["error"])
        self.assertIn("Quorvel: the tool ended with exit code 0 before it connected",
                      run.messages())
        self.assertLeftAsFound(run)

    def test_a_tool_that_never_connects_is_ended_after_the_time_out(self):
        inst = self.install(tool_text="#!/bin/sh\nexec sleep 60\n", ini=GOOD_INI,
                            settings={"events": "loop", "connect_timeout": "1"})
        started = time.monotonic()
        run = run_host(inst)
        self.assertLess(time.monotonic() - started, 10)
        self.assertIn("did not connect within 1 s", run.session["error"])
        self.assertLeftAsFound(run)

    def test_bad_lines_are_logged_and_answered_and_split_lines_joined(self):
        # A camera 500 mm straight above the marker, its picture upright: the line
        # arrives in two pieces.  Poser's camera is not turned to the calibration's
        # lens centre here, so it looks exactly where the line says.
        inst = self.install(tool=FAKE_TOOL, ini=GOOD_INI,
                            settings={"events": "loop", "lens_centre": "off"})
        run = run_host(inst, env=fake_steps(
            ["send", "anim 0 3 1 1\r\n"],
            ["send", "cam 1 2\r\n"], ["recv"],
            ["send", "hello th\u00e9re\r\n"], ["recv"],
            ["send", "cam 0.000000 23.888889 -0.000000 "], ["sleep", 150],
            ["send", "0.000000 -90.000000 0.000000\r\n"], ["recv"],
            ["send", "cam nan 1 1 1 1 1\r\n"], ["recv"],
            ["send", "x" * 5000], ["recv"],
            ["send", "quit\r\n"], ["recv"], ["exit", 0]))
        self.assertEqual(answers(run), ["ok\r\n"] * 6)
        self.assertEqual(run.session["bad_lines"], 4)
        self.assertEqual(run.session["cam_lines"], 1)
        self.assertIsNone(run.session["error"])
        self.assertEqual(run.session["exit_code"], 0)
        ignored = [l for l in run.log if " ignored " in l]
        self.assertEqual(len(ignored), 4, run.log)
        # The one good line moved the camera and stepped the frame once.
        draw = run.of_kind("draw")[-2]
        self.assertEqual(draw["frame"], 1)
        world = draw["world"]
        self.assertAlmostEqual(world[3][1] * 2621.28, 500.0, delta=0.01)
        self.assertAlmostEqual(math.hypot(world[3][0], world[3][2]), 0.0, places=6)
        self.assertAlmostEqual(world[2][1], 1.0, places=6, msg="looking straight down")
        self.assertLeftAsFound(run)

    def test_a_tool_that_vanishes_ends_the_session(self):
        inst = self.install(tool=FAKE_TOOL, ini=GOOD_INI, settings={"events": "loop"})
        run = run_host(inst, env=fake_steps(
            ["send", "anim -1 -1 0 0\r\ncam 1.0 20.0 -2.0 3.0 -50.0 4.0\r\n"], ["recv"],
            ["exit", 3]))
        self.assertEqual(answers(run), ["ok\r\n"])
        self.assertIn("Quorvel: the tool closed the connection", run.stdout)
        self.assertEqual(run.session["exit_code"], 3)
        self.assertEqual(run.session["cam_lines"], 1)
        self.assertLeftAsFound(run)

    def test_settings_and_scene_problems_stop_before_anything_changes(self):
        cases = [
            ({"unit": "furlong"}, "setting unit: 'furlong' is not one of"),
            ({"key": "ff00f"}, "setting key: 'ff00f' is not a colour RRGGBB"),
            ({"fov": "180"}, "setting fov: '180' is not a number from 1.0 to 179.0"),
            ({"events": "timer"}, "events = timer needs the wx window"),
            ({"tool": "/nowhere/quorvel.exe"}, "the tool is not at /nowhere/quorvel.exe"),
            ({"camera": "Posing Camera"}, "Posing Camera follows a figure"),
            ({"camera": "Figure 1"}, "there is no camera named 'Figure 1'"),
            ({"camera": "Camera 9"}, "there is no camera named 'Camera 9'"),
        ]
        for settings, message in cases:
            with self.subTest(settings=settings):
                inst = self.install(tool=FAKE_TOOL, ini=GOOD_INI,
                                    settings=dict(settings, events=settings.get("events", "loop")))
                run = run_host(inst)
                texts = run.messages()
                self.assertEqual(len(texts), 1, texts)
                self.assertIn(message, texts[0])
                self.assertEqual(run.of_kind("background"), [])
                self.assertEqual(run.of_kind("set"), [])
                self.assertIsNone(run.session)
                self.assertIsNone(run.tool_pid(), "no tool was started")
                self.assertSceneEqual(run.record["after"], run.record["before"])

    def test_a_poser_that_cannot_tell_its_background_says_so(self):
        inst = self.install(tool=FAKE_TOOL, ini=GOOD_INI, settings={"events": "loop"})
        run = run_host(inst, host_args=["--no-background-getter"],
                       env=fake_steps(["send", "quit\r\n"], ["recv"], ["exit", 0]))
        self.assertIn("cannot tell its background colour", run.stdout)
        self.assertEqual(run.session["exit_code"], 0)


class StopFromPoserTest(ScriptTestCase):
    """Running the script again while a session runs ends that session."""

    def test_running_the_script_again_ends_the_session(self):
        if not wx_python() or not shutil.which("Xvfb"):
            self.skipTest("needs python3-wxgtk4.0 and Xvfb")
        display = VirtualDisplay()
        self.addCleanup(display.close)
        inst = self.install(ini=GOOD_INI, scenario=orbit_scenario(quit_ms=20000),
                            settings={"events": "timer"})
        started = time.monotonic()
        run = run_host(inst, wx_display=display.name, host_args=["--run-again-after-ms", "1500"])
        self.assertLess(time.monotonic() - started, 15)
        self.assertEqual(len(run.record["runs"]), 2)
        self.assertIn("stopped from Poser", run.session["error"])
        self.assertGreater(run.session["cam_lines"], 5)
        # The tool finds the connection gone at its next line and ends: with the send
        # box, or silently when the reset reached its receive first.
        self.assertLessEqual(len(run.boxes), 1, run.boxes)
        for box in run.boxes:
            self.assertTrue(box.startswith("[Quorvel] send() error"), run.boxes)
        self.assertEqual(run.session["exit_code"], 1)
        self.assertLeftAsFound(run)


if __name__ == "__main__":
    unittest.main()
