"""Quorvel.py and the camera's keys on a Poser that keys every dial it sets: a session
leaves the user's animation as it found it, wherever the user moves the time slider;
a cam line whose dials would not be numbers changes nothing; and with record = on the
frames it visits keep the tracked pose, and the take re-applies it elsewhere."""

import json
import unittest

from script_support import FAKE_TOOL, INI, ScriptTestCase, import_script, orbit_scenario, run_host

import pose_truth  # noqa: E402  (found through script_support)
import poser  # noqa: E402  (the stand-in)

Q = import_script()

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


def dolly_keys(snapshot):
    """The keys of the Dolly Camera's dials that the script drives."""
    keys = snapshot["cameras"]["Dolly Camera"]["keys"]
    return dict((dial, keys[dial]) for dial in USER_KEYS["Dolly Camera"])


def session_draws(run):
    """The redraws of the cam lines, one each, in order."""
    return [d for d in run.of_kind("draw") if d["background"] == [1.0, 0.0, 1.0]][1:]


def seen_frames(run):
    """The frames at which a cam line with the marker was shown."""
    lines = [l for l in run.log if " line cam " in l]
    return set(d["frame"] for d, l in zip(session_draws(run), lines)
               if not pose_truth.is_fixed_pose(pose_truth.parse_cam_line(l.split(" line ")[1])))


def last_draw_per_frame(run):
    """frame -> Poser's camera at the last cam line shown at that frame."""
    return dict((d["frame"], d["world"]) for d in session_draws(run))


class RecordingTest(ScriptTestCase):
    def record(self, camera_keys, quit_ms=3500):
        inst = self.install(ini=INI % ("80.0", 0, 9, 1, "off"),
                            scenario=orbit_scenario(quit_ms=quit_ms),
                            settings={"events": "loop", "record": "on"})
        run = run_host(inst, host_args=["--keyframes", "--camera-keys", json.dumps(camera_keys)])
        self.assertTrue(run.session["take"].startswith(inst.dir), run.session["take"])
        self.assertEqual(run.session["exit_code"], 0, run.log)
        self.assertIsNone(run.session["error"], run.log)
        return run

    def test_a_recorded_move_is_keyed_frame_by_frame_and_re_applies(self):
        user = {"Dolly Camera": dict((dial, dict(keys, **{"15": 1.0 + i}))
                                     for i, (dial, keys) in enumerate(
                                         sorted(USER_KEYS["Dolly Camera"].items())))}
        run = self.record(user)
        rec = run.record
        visited = seen_frames(run)
        self.assertGreater(len(visited), 4, run.log)
        self.assertEqual(set(run.session["recorded"]), visited)
        self.assertIn("recorded %d frames (0-%d) on the Dolly Camera"
                      % (len(visited), max(visited)), run.stdout)
        # Everything but the Dolly Camera's visited frames as it was.
        before, after = rec["before"], rec["after"]
        self.assertSceneEqual(dict(after, cameras=None), dict(before, cameras=None))
        for name in ("Main Camera", "Aux Camera", "Posing Camera"):
            self.assertSceneEqual(after["cameras"][name], before["cameras"][name], name)
        for dial, keys in dolly_keys(after).items():
            old = [k for k in dolly_keys(before)[dial] if k[0] not in visited]
            got_frames = [k[0] for k in keys]
            self.assertEqual(got_frames, sorted(visited | set(k[0] for k in old)), dial)
            self.assertEqual([k for k in keys if k[0] not in visited], old, dial)
        # Each visited frame's dials are the pose shown at its last cam line there,
        # and that pose is the camera's, against the truth log.
        shown = last_draw_per_frame(run)
        scene = poser.configure(keyframes=True)
        dolly = scene.Actor("Dolly Camera")
        for p in dolly.Parameters():
            p.set_keys(dict(after["cameras"]["Dolly Camera"]["keys"][p.InternalName()]))
        truth = pose_truth.FrameIndex({0: run.install.truth()})
        stamps = [float(l.split(" ", 1)[0]) for l in run.log if " line cam " in l]
        frames_of_lines = [d["frame"] for d in session_draws(run)]
        last_stamp = dict(zip(frames_of_lines, stamps))
        errors = []
        for frame in sorted(visited):
            scene.SetFrame(frame)
            self.assertWorldsEqual(dolly.WorldMatrix(), shown[frame], "frame %d" % frame)
            match = truth.latest_before(last_stamp[frame])
            pos, rot = pose_truth.world_of_poser(shown[frame])
            errors.append(pose_truth.poser_error(pos, rot, match.frame).position_mm)
        # The default smoothing trails the orbit a little; 10 mm is a tenth of a tick.
        self.assertLess(sorted(errors)[len(errors) // 2], 15.0, errors)
        # The take, re-applied to the Aux Camera of a fresh scene, gives the same poses.
        scene = poser.configure(keyframes=True)
        keyed = Q.apply_take(run.session["take"], camera="Aux Camera", api=poser)
        self.assertEqual(keyed, sorted(visited))
        self.assertEqual(scene.Frame(), 0, "the current frame as it was")
        aux = scene.Actor("Aux Camera")
        for frame in sorted(visited):
            scene.SetFrame(frame)
            self.assertWorldsEqual(aux.WorldMatrix(), shown[frame], "Aux, frame %d" % frame)
        # Recording again over the range records over it.
        again = self.record({"Dolly Camera": dict(
            (dial, dict((str(f), v) for f, v in keys))
            for dial, keys in dolly_keys(after).items())}, quit_ms=2500)
        again_visited = seen_frames(again)
        self.assertEqual(set(again.session["recorded"]), again_visited)
        moved = last_draw_per_frame(again)
        for frame in again_visited:
            self.assertNotEqual(moved[frame], shown.get(frame), "frame %d: the new pose" % frame)
        for dial, keys in dolly_keys(again.record["after"]).items():
            earlier = set(k[0] for k in dolly_keys(after)[dial])
            self.assertEqual([k[0] for k in keys], sorted(earlier | again_visited), dial)

    def assertWorldsEqual(self, got, want, where):
        gp, gr = pose_truth.world_of_poser(got)
        wp, wr = pose_truth.world_of_poser(want)
        self.assertLess(max(abs(a - b) for a, b in zip(gp, wp)) * 2621.28, 1e-3, where)
        self.assertLess(pose_truth.rotation_error_deg(gr, wr), 1e-4, where)


class RecordingGapsTest(ScriptTestCase):
    needs_tool = False

    def test_frames_without_the_marker_keep_what_they_had(self):
        lost = "cam 0.000000 -30.000000 -0.000000 0.000000 -45.000000 0.000000\r\n"
        # With fov = off the focal length is not the script's: it gets no keys.
        for fov, focal_keys in (("46.1", [0, 1, 3, 29]), ("off", [0, 29])):
            with self.subTest(fov=fov):
                inst = self.install(tool=FAKE_TOOL, ini=INI % ("80.0", 0, 3, 1, "off"),
                                    settings={"events": "loop", "record": "on", "fov": fov})
                run = run_host(inst, host_args=["--keyframes", "--camera-keys",
                                                json.dumps(USER_KEYS)],
                               env=steps("anim 0 3 1 0\r\n", CAM, lost, CAM))
                self.assertEqual(run.session["recorded"], [1, 3])
                before, after = dolly_keys(run.record["before"]), dolly_keys(run.record["after"])
                for dial in before:
                    frames = focal_keys if dial == "focal" else [0, 1, 3, 29]
                    self.assertEqual([k[0] for k in after[dial]], frames, dial)
                    self.assertEqual([after[dial][0], after[dial][-1]], before[dial], dial)
                with open(run.session["take"]) as f:
                    take = [l.split() for l in f if not l.startswith("#")]
                self.assertEqual([t[0] for t in take], ["1", "2", "3"])
                self.assertEqual(take[1][2:], lost.split()[1:])
                self.assertEqual(take[0][2:], CAM.split()[1:])
                self.assertEqual(Q.read_take(run.session["take"])[0]["camera"], "Dolly Camera")
