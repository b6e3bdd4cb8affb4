#!/usr/bin/env python3
"""How steady Quorvel.py's camera stands, and how far it lags, with smoothing off and
with the script's own filter.

    python3 bench/steady/steady.py [--tool build/src/quorvel] [--seconds 12]

The built tool films a still marker at 0.5, 1.0 and 1.5 m the way a webcam does in
dim light (a dark print, strong sensor noise, a little blur), and the demo's orbit,
each once, with Quorvel.py on the stand-in Poser and smoothing off.  The lines of that
one run are then followed twice through the script's own code (PoseFollower): as
they are, and through the filter with the given settings (the script's defaults
unless --cutoff / --beta say otherwise), so both see the very same noise.

Jitter at rest: the spread of Poser's camera about its mean over the still marker,
after the first two seconds (RMS distance in mm, RMS angle in degrees).  Lag: the
delay that best aligns Poser's camera path with the virtual camera's true path,
found by sliding the truth back in 5 ms steps, in ticks (the median time between cam
lines).  Not a test: it prints what it measured."""

import argparse
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "script"))

from script_support import INI, Install, import_script, orbit_scenario, run_host  # noqa: E402

import pose_truth  # noqa: E402  (found through script_support)

Q = import_script()

# A webcam in a dim room: the print's white and black lie low and close together,
# the gain makes the noise strong, the cheap lens blurs a little.
DIM = {"noise_sigma": 6, "blur_sigma": 0.7, "paper": 140, "ink": 30, "background": 125}
DISTANCES_MM = (500, 1000, 1500)
SETTLE_S = 2.0


def still_scene(distance):
    return dict(DIM, motion="still", distance=distance, tilt_deg=35, tilt_axis_deg=0)


def cam_lines(install):
    """(unix time, six values) of every cam line in the script's log."""
    out = []
    for line in install.log_lines():
        stamp, _, text = line.partition(" ")
        if text.startswith("line cam "):
            values = pose_truth.parse_cam_line(text[5:])
            if values is not None:
                out.append((float(stamp), values))
    return out


def follow(lines, smoother):
    """[(unix, position mm, rotation) or None] of Poser's camera for each line, as the
    script would place it."""
    follower = Q.PoseFollower(1.0, False, smoother)
    start = lines[0][0] if lines else 0.0
    out = []
    for unix, values in lines:
        dials = follower.follow(values, unix - start)
        if dials is None:
            out.append(None)
            continue
        out.append((unix, [dials[k] * Q.MM_PER_PNU for k in "xyz"], dial_rotation(dials)))
    return out


def dial_rotation(d):
    r = math.radians
    return Q._mul(Q._mul(Q._ry(r(d["yaw"])), _rx(r(d["pitch"]))), Q._rz(r(d["roll"])))


def _rx(t):
    c, s = math.cos(t), math.sin(t)
    return [[1.0, 0.0, 0.0], [0.0, c, -s], [0.0, s, c]]


def angle_between(p, q):
    return pose_truth.rotation_error_deg(p, q)


def spread(poses):
    """RMS distance (mm) and RMS angle (deg) about the mean pose."""
    if len(poses) < 2:
        return math.nan, math.nan
    n = len(poses)
    mean = [sum(p[1][i] for p in poses) / n for i in range(3)]
    dist = math.sqrt(sum(sum((p[1][i] - mean[i]) ** 2 for i in range(3)) for p in poses) / n)
    qs = [Q.quaternion(p[2]) for p in poses]
    ref = qs[0]
    acc = [0.0] * 4
    for q in qs:
        sign = 1.0 if sum(a * b for a, b in zip(q, ref)) >= 0 else -1.0
        acc = [a + sign * c for a, c in zip(acc, q)]
    norm = math.sqrt(sum(a * a for a in acc))
    mean_rot = Q.rotation_of([a / norm for a in acc])
    ang = math.sqrt(sum(angle_between(p[2], mean_rot) ** 2 for p in poses) / n)
    return dist, ang


def at_rest(poses):
    kept = [p for p in poses if p is not None]
    if not kept:
        return []
    return [p for p in kept if p[0] - kept[0][0] >= SETTLE_S]


def truth_path(frames):
    """[(unix, position mm, quaternion)] of the true camera in Poser's terms."""
    out = []
    for f in frames:
        if not f.visible:
            continue
        pos, rot = pose_truth.poser_view_of_truth(f)
        out.append((f.unix, [v * Q.MM_PER_PNU for v in pos], Q.quaternion(rot)))
    return out


def truth_at(path, times, unix):
    """The true pose at unix, between the two frames around it."""
    import bisect
    i = bisect.bisect_right(times, unix)
    if i == 0 or i == len(path):
        return None
    (t0, p0, q0), (t1, p1, q1) = path[i - 1], path[i]
    u = (unix - t0) / (t1 - t0) if t1 > t0 else 0.0
    return [a + u * (b - a) for a, b in zip(p0, p1)], Q.slerp(q0, q1, u)


def best_delay(poses, path, longest=0.8, step=0.005):
    """(delay s by position, by angle, position RMS mm at it) that best aligns the poses
    with the truth slid back by it."""
    times = [p[0] for p in path]
    kept = [p for p in poses if p is not None]
    best_pos = best_ang = (math.inf, 0.0)
    d = 0.0
    while d <= longest + 1e-9:
        se_pos = se_ang = 0.0
        n = 0
        for unix, pos, rot in kept:
            want = truth_at(path, times, unix - d)
            if want is None:
                continue
            se_pos += sum((a - b) ** 2 for a, b in zip(pos, want[0]))
            se_ang += angle_between(rot, Q.rotation_of(want[1])) ** 2
            n += 1
        if n:
            best_pos = min(best_pos, (se_pos / n, d))
            best_ang = min(best_ang, (se_ang / n, d))
        d += step
    return best_pos[1], best_ang[1], math.sqrt(best_pos[0])


def median(values):
    s = sorted(values)
    return s[len(s) // 2] if s else math.nan


def run_scene(tool, scene, seconds):
    scenario = orbit_scenario(quit_ms=int(seconds * 1000), scene=scene)
    inst = Install(tool=tool, ini=INI % ("80.0", "current", "current", 0, "off"),
                   scenario=scenario, settings={"events": "loop", "smoothing": "off",
                                                "poll_ms": "5"})
    try:
        run_host(inst, timeout=seconds + 40)
        return cam_lines(inst), inst.truth()
    finally:
        inst.close()


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--tool", default=os.path.join(REPO, "build", "src", "quorvel"))
    p.add_argument("--seconds", type=float, default=12.0, help="per still scene")
    p.add_argument("--orbit-seconds", type=float, default=20.0)
    p.add_argument("--cutoff", type=float, default=float(Q.SETTINGS["smoothing_cutoff"]))
    p.add_argument("--beta", type=float, default=float(Q.SETTINGS["smoothing_beta"]))
    o = p.parse_args(argv)

    def filters():
        return (("off", None), ("on", Q.SteadyPose(o.cutoff, o.beta)))

    print("smoothing on: cutoff %g Hz, beta %g per mm/s" % (o.cutoff, o.beta))
    print("still marker, dim light (%s)" % ", ".join("%s %s" % kv for kv in sorted(DIM.items())))
    print("  distance   lines  seen    position RMS mm (off / on / off:on)"
          "    angle RMS deg (off / on / off:on)")
    for distance in DISTANCES_MM:
        lines, _ = run_scene(o.tool, still_scene(distance), o.seconds)
        seen = sum(1 for _, v in lines if not pose_truth.is_fixed_pose(v))
        got = {}
        for name, smoother in filters():
            got[name] = spread(at_rest(follow(lines, smoother)))
        (po, ao), (pn, an) = got["off"], got["on"]
        print("  %5.1f m   %5d  %5d    %7.3f %7.3f %6.1fx              %7.4f %7.4f %6.1fx"
              % (distance / 1000.0, len(lines), seen, po, pn, po / pn if pn else math.inf,
                 ao, an, ao / an if an else math.inf))
    print()
    lines, truth = run_scene(o.tool, None, o.orbit_seconds)
    path = truth_path(truth)
    tick = median([b[0] - a[0] for a, b in zip(lines, lines[1:])])
    print("the demo's orbit (camera 0, %d lines, a tick of %.1f ms):" % (len(lines), tick * 1000))
    print("  smoothing   lag by position   lag by angle   position RMS mm at that lag")
    delays = {}
    for name, smoother in filters():
        dp, da, rms = best_delay(follow(lines, smoother), path)
        delays[name] = (dp, da)
        print("  %-9s   %6.2f ticks      %6.2f ticks    %7.2f" % (name, dp / tick, da / tick, rms))
    print("  added by the filter: %.2f ticks by position, %.2f by angle"
          % ((delays["on"][0] - delays["off"][0]) / tick, (delays["on"][1] - delays["off"][1]) / tick))
    return 0


if __name__ == "__main__":
    sys.exit(main())
