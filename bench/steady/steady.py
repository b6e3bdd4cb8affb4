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
lines).  Last, the filter alone on clean circles round the marker at those distances
and a few speeds: how far behind it stays.  Not a test: it prints what it measured."""

import argparse
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "script"))

from script_support import INI, Install, orbit_scenario, run_host  # noqa: E402

import pose_truth  # noqa: E402  (found through script_support)
from steadiness import (Q, best_delay, circling_lag, follow, median, spread,  # noqa: E402
                        truth_path)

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


def at_rest(poses):
    """The poses after the first SETTLE_S seconds of sightings."""
    kept = [p for p in poses if p is not None]
    return [p for p in kept if p[0] - kept[0][0] >= SETTLE_S] if kept else []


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
    p.add_argument("--seconds", type=float, default=30.0, help="per still scene")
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
    added = [(on - off) / tick for on, off in zip(delays["on"], delays["off"])]
    print("  added by the filter: %.2f ticks by position, %.2f by angle" % tuple(added))
    print()
    speeds = (25, 50, 150, 300)
    print("the filter alone on a clean circle round the marker, ticks behind at the end:")
    print("  radius   " + "".join("%9d mm/s" % v for v in speeds))
    for radius in DISTANCES_MM:
        print("  %4.1f m  " % (radius / 1000.0) + "".join(
            "%14.2f" % circling_lag(Q.SteadyPose(o.cutoff, o.beta), radius, v) for v in speeds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
