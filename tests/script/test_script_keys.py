"""Quorvel.py and the camera's keys on a Poser that keys every dial it sets: a session
leaves the user's animation as it found it, wherever the user moves the time slider,
and a cam line whose dials would not be numbers changes nothing."""

import json
import unittest

from script_support import FAKE_TOOL, INI, ScriptTestCase, run_host

# The Dolly Camera animated by the user: every dial keyed at frames 0 and 29.
USER_KEYS = {"Dolly Camera": {
    "yaw": {"0": 10.0, "29": 70.0}, "pitch": {"0": -5.0, "29": -35.0},
    "roll": {"0": 0.0, "29": 12.0}, "dollyX": {"0": 0.1, "29": 0.9},
    "dollyY": {"0": 0.6, "29": 0.2}, "dollyZ": {"0": 2.5, "29": 1.0},
    "focal": {"0": 35.0, "29": 50.0}}}

CAM = "cam 1.0 20.0 -2.0 3.0 -50.0 4.0\r\n"


def steps(anim, *lines):
    """The anim line (no answer), then each line with its answer, then quit."""
    out = [["send", anim]]
    for line in lines:
        out += [["send", line], ["recv"]]
    return {"FAKE_STEPS": json.dumps(out + [["send", "quit\r\n"], ["recv"], ["exit", 0]])}


def without_keys(snapshot):
    cams = dict((name, dict((k, v) for k, v in dials.items() if k != "keys"))
                for name, dials in snapshot["cameras"].items())
    return dict(snapshot, cameras=cams)


class KeyedDialsTest(ScriptTestCase):
    needs_tool = False

    def run_keyed(self, anim, start, user_frames, key_api=True, settings=None, lines=4):
        inst = self.install(tool=FAKE_TOOL, ini=INI % ("80.0", 0, 3, 1, "off"),
                            settings=dict({"events": "loop"}, **(settings or {})))
        args = ["--frame", str(start), "--keyframes", "--camera-keys", json.dumps(USER_KEYS)]
        for after, frame in user_frames:
            args += ["--user-frame", "%d:%d" % (after, frame)]
        if not key_api:
            args.append("--no-key-api")
        return run_host(inst, host_args=args, env=steps(anim, *[CAM] * lines))

    def test_the_users_keys_survive_a_moved_time_slider(self):
        # (the frame at the start, the user's drags of the slider: (after redraws, to
        # frame)), on the current frame only.  The first redraw paints the key, then
        # one per cam line.
        cases = [
            (0, [(2, 10)]),             # from a key of the user's to between keys
            (0, [(2, 10), (3, 29)]),    # and on to the user's other key
            (12, [(3, 0)]),             # from between keys onto one
        ]
        for start, user_frames in cases:
            for key_api in (True, False):
                with self.subTest(start=start, user_frames=user_frames, key_api=key_api):
                    run = self.run_keyed("anim -1 -1 0 0\r\n", start, user_frames, key_api)
                    self.assertEqual(run.session["cam_lines"], 4, run.log)
                    visited = set(e["frame"] for e in run.of_kind("set"))
                    self.assertIn(user_frames[0][1], visited, "the script set dials there")
                    if key_api:
                        # Poser's own keys back, and no key of the script's left.
                        self.assertLeftAsFound(run)
                    else:
                        # Without the key methods the script can only write back the
                        # values, read before its first change; the dials read the same.
                        self.assertSceneEqual(without_keys(run.record["after"]),
                                              without_keys(run.record["before"]))

    def test_a_line_whose_dials_are_not_numbers_is_dropped_whole(self):
        # Finite in the line, infinite once divided into Poser's units for m, ft and
        # pnu; the orbiting camera turns it into NaN as well.
        huge = "cam 1e308 20 -2 3 -50 4\r\n"
        for unit in ("m", "ft", "pnu"):
            for camera in ("Dolly Camera", "Main Camera"):
                with self.subTest(unit=unit, camera=camera):
                    inst = self.install(tool=FAKE_TOOL, ini=INI % ("80.0", 0, 3, 1, "off"),
                                        settings={"events": "loop", "unit": unit,
                                                  "camera": camera})
                    run = run_host(inst, env=steps("anim -1 -1 0 0\r\n", huge, CAM))
                    self.assertIsNone(run.session["error"], run.log)
                    self.assertEqual(run.session["bad_lines"], 1, run.log)
                    self.assertEqual(run.session["cam_lines"], 1)
                    self.assertTrue(any("dials" in l and "ignored" in l for l in run.log),
                                    run.log)
                    # Only the good line set dials, all seven of them once, before the
                    # restore put them back.
                    last_draw = max(i for i, e in enumerate(run.events) if e["kind"] == "draw"
                                    and e["background"] == [1.0, 0.0, 1.0])
                    self.assertEqual([e["kind"] for e in run.events[:last_draw]].count("set"), 7)
                    self.assertLeftAsFound(run)


if __name__ == "__main__":
    unittest.main()
