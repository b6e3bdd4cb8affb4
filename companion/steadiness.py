"""How steady Poser's camera stands and how far it trails the true camera: the numbers
behind bench/steady and the demo's steadiness section.

Poses here are (unix time, position in mm, rotation) of Poser's camera in Poser's
world, None for a line without the marker.  The script's own code (PoseFollower,
SteadyPose) turns the cam lines into poses, so what is measured is what the script
shows.
"""

from __future__ import annotations

import bisect
import importlib.util
import math
import os
from typing import List, Optional, Sequence

import pose_truth

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "Quorvel.py")


def load_script():
    """Quorvel.py as a library: under this name it does not start a session."""
    spec = importlib.util.spec_from_file_location("quorvel_library", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


Q = load_script()


def _rx(t: float):
    c, s = math.cos(t), math.sin(t)
    return [[1.0, 0.0, 0.0], [0.0, c, -s], [0.0, s, c]]


def dial_rotation(d: dict):
    """The rotation of a dolly camera's dials: Ry(yaw) . Rx(pitch) . Rz(roll)."""
    r = math.radians
    return Q._mul(Q._mul(Q._ry(r(d["yaw"])), _rx(r(d["pitch"]))), Q._rz(r(d["roll"])))


def follow(lines: Sequence[tuple], smoother=None, unit_mm: float = 1.0) -> list:
    """Poser's camera for each (unix time, six values) line, as the script places a
    dolly camera; smoother is a SteadyPose, or None for smoothing off."""
    follower = Q.PoseFollower(unit_mm, False, smoother)
    start = lines[0][0] if lines else 0.0
    out = []
    for unix, values in lines:
        try:
            dials = follower.follow(values, unix - start)
        except Q.NotAPose:
            dials = None
        out.append(None if dials is None else
                   (unix, [dials[k] * Q.MM_PER_PNU for k in "xyz"], dial_rotation(dials)))
    return out


def from_worlds(unix_times: Sequence[float], worlds: Sequence[Optional[list]]) -> list:
    """Poses from Poser's WorldMatrix as the stand-in recorded it at each redraw."""
    out = []
    for unix, world in zip(unix_times, worlds):
        if world is None:
            out.append(None)
            continue
        pos, rot = pose_truth.world_of_poser(world)
        out.append((unix, [v * Q.MM_PER_PNU for v in pos], rot))
    return out


def spread(poses: list):
    """RMS distance (mm) and RMS angle (degrees) about the mean pose."""
    kept = [p for p in poses if p is not None]
    n = len(kept)
    if n < 2:
        return math.nan, math.nan
    mean = [sum(p[1][i] for p in kept) / n for i in range(3)]
    dist = math.sqrt(sum(sum((p[1][i] - mean[i]) ** 2 for i in range(3)) for p in kept) / n)
    qs = [Q.quaternion(p[2]) for p in kept]
    acc = [0.0] * 4
    for q in qs:
        sign = 1.0 if sum(a * b for a, b in zip(q, qs[0])) >= 0 else -1.0
        acc = [a + sign * c for a, c in zip(acc, q)]
    norm = math.sqrt(sum(a * a for a in acc))
    mean_rot = Q.rotation_of([a / norm for a in acc])
    ang = math.sqrt(sum(pose_truth.rotation_error_deg(p[2], mean_rot) ** 2 for p in kept) / n)
    return dist, ang


def truth_path(frames) -> list:
    """[(unix, position mm, quaternion)] of the true camera in Poser's terms."""
    out = []
    for f in frames:
        if f.visible:
            pos, rot = pose_truth.poser_view_of_truth(f)
            out.append((f.unix, [v * Q.MM_PER_PNU for v in pos], Q.quaternion(rot)))
    return out


def _truth_at(path: list, times: List[float], unix: float):
    i = bisect.bisect_right(times, unix)
    if i == 0 or i == len(path):
        return None
    (t0, p0, q0), (t1, p1, q1) = path[i - 1], path[i]
    u = (unix - t0) / (t1 - t0) if t1 > t0 else 0.0
    return [a + u * (b - a) for a, b in zip(p0, p1)], Q.slerp(q0, q1, u)


def best_delay(poses: list, path: list, longest: float = 0.8, step: float = 0.005):
    """The delays in seconds, by position and by angle, that best align the poses with
    the truth slid back by them (least mean square), and the position RMS in mm at
    the first."""
    times = [p[0] for p in path]
    kept = [p for p in poses if p is not None]
    best_pos = best_ang = (math.inf, 0.0)
    for k in range(int(round(longest / step)) + 1):
        d = k * step
        se_pos = se_ang = 0.0
        n = 0
        for unix, pos, rot in kept:
            want = _truth_at(path, times, unix - d)
            if want is None:
                continue
            se_pos += sum((a - b) ** 2 for a, b in zip(pos, want[0]))
            se_ang += pose_truth.rotation_error_deg(rot, Q.rotation_of(want[1])) ** 2
            n += 1
        if n:
            best_pos = min(best_pos, (se_pos / n, d))
            best_ang = min(best_ang, (se_ang / n, d))
    return best_pos[1], best_ang[1], math.sqrt(best_pos[0]) if best_pos[0] < math.inf else math.nan


def median(values: Sequence[float]) -> float:
    s = sorted(values)
    return s[len(s) // 2] if s else math.nan


def demo_section(summary) -> List[str]:
    """The demo's lines with the script: Poser's camera as it was drawn (with the
    script's smoothing) against the same lines placed with smoothing off, each held
    against the truth of its camera: the delay that best aligns it, in ticks."""
    if summary.poser_worlds is None or not summary.truth:
        return []
    groups = {}
    for line, world in zip(summary.cam_lines, summary.poser_worlds):
        if line.camera is not None:
            groups.setdefault(line.camera, []).append((line, world if line.seen else None))
    out = ["Poser's camera while it moves, smoothing off against as drawn (Quorvel.py's",
           "smoothing), each against the truth:",
           f"  {'camera':<28} {'lines':>5}   {'lag ticks, position':>19}"
           f"   {'lag ticks, angle':>17}",
           f"  {'':<28} {'':>5}   {'off':>6} {'drawn':>6} {'added':>5}   {'off':>5} {'drawn':>5}"
           f" {'added':>5}"]
    for cam, pairs in sorted(groups.items()):
        path = truth_path(summary.truth.get(cam, []))
        unix = [l.received.unix for l, _ in pairs]
        tick = median([b - a for a, b in zip(unix, unix[1:])])
        if len(path) < 2 or not tick or tick != tick:
            continue
        off = follow([(l.received.unix, l.values) for l, _ in pairs])
        drawn = from_worlds(unix, [w for _, w in pairs])
        (po, ao, _), (pd, ad, _) = best_delay(off, path), best_delay(drawn, path)
        label = summary._camera_label(cam)
        out.append(f"  {label:<28} {len(pairs):>5}   {po / tick:>6.2f} {pd / tick:>6.2f}"
                   f" {(pd - po) / tick:>5.2f}   {ao / tick:>5.2f} {ad / tick:>5.2f}"
                   f" {(ad - ao) / tick:>5.2f}")
    out.append("")
    out.append("  Lag: the delay (5 ms steps, in ticks of the median time between cam lines)")
    out.append("  by which the true path, slid back, best matches Poser's camera. Jitter at")
    out.append("  rest, with a still marker: python3 bench/steady/steady.py.")
    return out


def circling_lag(smoother, radius_mm: float, speed_mm_s: float, tick_s: float = 0.1,
                 seconds: float = 20.0) -> float:
    """The filter alone on a clean path: a camera circling the marker at radius_mm and
    speed_mm_s, facing along its path, one pose a tick.  How many ticks the filtered
    camera is behind at the end."""
    w = speed_mm_s / radius_mm

    def turn(a):
        return [[math.cos(a), 0.0, math.sin(a)], [0.0, 1.0, 0.0], [-math.sin(a), 0.0, math.cos(a)]]
    steps = int(round(seconds / tick_s))
    for i in range(steps):
        a = w * i * tick_s
        pos, _ = smoother(i * tick_s, [radius_mm * math.sin(a), 0.0, radius_mm * math.cos(a)],
                          turn(a))
    behind = (w * (steps - 1) * tick_s - math.atan2(pos[0], pos[2]) + math.pi) % (2 * math.pi) \
        - math.pi
    return behind / (w * tick_s)
