"""What the virtual cameras really showed, in the terms of the tool's cam line.

A camera's truth log has one line per rendered frame:

    <unix seconds.mmm> <frame index> <visible 0|1> <12 numbers: the marker-to-camera
    transform, rows first, in millimetres>

The tool sends the camera's pose in the marker's axes: the transform inverted, the
camera centre scaled and written as x, z, -y, and three angles taken from the inverted
rotation.  This module does the same arithmetic on the true transform, rebuilds a
rotation from a line's three angles, and measures how far a line is from a frame.

Plain Python on purpose: the stand-in and the tests run on any python3, with or
without numpy.
"""

from __future__ import annotations

import bisect
import dataclasses
import math
from typing import Dict, Iterable, List, Optional, Sequence

# The tool's scale from the marker's length unit to the script's scene units.
SCALE = 0.047777777777777774

# What the tool sends for a frame in which it found no marker.
FIXED_POSE = (0.0, -30.0, -0.0, 0.0, -45.0, 0.0)
FIXED_POSE_LINE = "cam 0.000000 -30.000000 -0.000000 0.000000 -45.000000 0.000000"


@dataclasses.dataclass
class TruthFrame:
    unix: float                 # when the frame was rendered
    index: int
    visible: bool               # all four corners of the marker inside the frame
    conv: List[List[float]]     # 3 x 4, marker to camera


def parse_truth_line(text: str) -> Optional[TruthFrame]:
    """One line of a truth log, or None for a line that is not one (a torn tail)."""
    fields = text.split()
    if len(fields) != 15:
        return None
    try:
        numbers = [float(f) for f in fields[3:]]
        return TruthFrame(float(fields[0]), int(fields[1]), fields[2] == "1",
                          [numbers[0:4], numbers[4:8], numbers[8:12]])
    except ValueError:
        return None


def read_truth_log(path: str) -> List[TruthFrame]:
    with open(path, encoding="ascii", errors="replace") as f:
        frames = [parse_truth_line(line) for line in f]
    return [fr for fr in frames if fr is not None]


# ---- the tool's arithmetic ---------------------------------------------------------

def invert(conv: Sequence[Sequence[float]]) -> List[List[float]]:
    """The 3 x 4 transform completed by 0 0 0 1, inverted as a 4 x 4 matrix, first three
    rows: what the tool does, not the shortcut for rigid transforms."""
    m = [list(map(float, row)) + [0.0] * 4 for row in conv] + [[0.0, 0.0, 0.0, 1.0] + [0.0] * 4]
    for i in range(4):
        m[i][4 + i] = 1.0
    for col in range(4):
        pivot = max(range(col, 4), key=lambda r: abs(m[r][col]))
        if m[pivot][col] == 0.0:
            raise ZeroDivisionError("the transform cannot be inverted")
        m[col], m[pivot] = m[pivot], m[col]
        p = m[col][col]
        m[col] = [v / p for v in m[col]]
        for r in range(4):
            if r != col and m[r][col] != 0.0:
                f = m[r][col]
                m[r] = [v - f * w for v, w in zip(m[r], m[col])]
    return [row[4:] for row in m[:3]]


def _clamped(cos_v: float, sin_v: float):
    if cos_v > 1.0:
        return 1.0, 0.0
    if cos_v < -1.0:
        return -1.0, 0.0
    if sin_v > 1.0:
        return 0.0, 1.0
    if sin_v < -1.0:
        return 0.0, -1.0
    return cos_v, sin_v


def _angle(cos_v: float, sin_v: float) -> float:
    cos_v, sin_v = _clamped(cos_v, sin_v)
    a = math.acos(cos_v)
    return -a if sin_v < 0 else a


def get_angle(r: Sequence[Sequence[float]]):
    """a, b, c in radians with R = Rz(a) . Ry(b) . Rz(c - a), by the marker library's
    rules: acos with the sign of the sine, values clamped, b near 0 special.  A rotation
    that looks straight down the marker's axis (b exactly pi) has no defined a and c and
    gives NaN for them, as the library's 0/0 does."""
    b = math.acos(max(-1.0, min(1.0, r[2][2])))
    if b < 1e-6:
        return 0.0, 0.0, _angle(r[0][0], r[1][0])
    sb = math.sin(b)
    a = _angle(r[0][2] / sb, r[1][2] / sb)
    d = r[0][2] ** 2 + r[1][2] ** 2
    if d == 0.0:
        return a, b, math.nan
    sin_c = (r[2][1] * r[0][2] - r[2][0] * r[1][2]) / d
    cos_c = -(r[0][2] * r[2][0] + r[1][2] * r[2][1]) / d
    return a, b, _angle(cos_c, sin_c)


def pose_from_inverse(m: Sequence[Sequence[float]]):
    """The cam line's six values from the inverted transform, in the line's order:
    x, z, -y (scaled), angleA, angleB, angleC (degrees)."""
    x, y, z = (SCALE * m[i][3] for i in range(3))
    a, b, c = get_angle([row[:3] for row in m])
    deg = 180.0 * (1.0 / math.pi)
    half_pi = 1.5707963267948966
    return (x, z, -y, (a - half_pi) * deg, (half_pi - b) * deg, (a - c - half_pi) * deg)


def cam_values(conv: Sequence[Sequence[float]]):
    """What the tool would send for a frame whose marker-to-camera transform is conv."""
    return pose_from_inverse(invert(conv))


# ---- reading lines back ------------------------------------------------------------

def parse_cam_line(text: str) -> Optional[tuple]:
    """The six numbers of a cam line, or None for any other line."""
    fields = text.split()
    if len(fields) != 7 or fields[0] != "cam":
        return None
    try:
        return tuple(float(f) for f in fields[1:])
    except ValueError:
        return None


def is_fixed_pose(values: Sequence[float]) -> bool:
    """The line the tool sends when it saw no marker; compared as printed, so a real
    pose that happens to round to it would count too (it would have to sit exactly on
    the marker's plane, 30 scaled units behind it)."""
    return " ".join(f"{v:.6f}" for v in values) == FIXED_POSE_LINE[4:]


def position_mm(values: Sequence[float]):
    """The camera centre in the marker's axes, in millimetres, from a line's fields."""
    f1, f2, f3 = values[:3]
    return (f1 / SCALE, -f3 / SCALE, f2 / SCALE)


def true_position_mm(conv: Sequence[Sequence[float]]):
    m = invert(conv)
    return (m[0][3], m[1][3], m[2][3])


def rot_z(t: float):
    c, s = math.cos(t), math.sin(t)
    return [[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]]


def rot_y(t: float):
    c, s = math.cos(t), math.sin(t)
    return [[c, 0.0, s], [0.0, 1.0, 0.0], [-s, 0.0, c]]


def matmul(p, q):
    return [[sum(p[i][k] * q[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def rotation_from_abc(a: float, b: float, c: float):
    return matmul(matmul(rot_z(a), rot_y(b)), rot_z(c - a))


def rotation_from_line(values: Sequence[float]):
    """The camera's rotation in the marker's axes rebuilt from a line's three angles."""
    angle_a, angle_b, angle_c = (math.radians(v) for v in values[3:6])
    a = angle_a + math.pi / 2
    b = math.pi / 2 - angle_b
    c = a - angle_c - math.pi / 2
    return rotation_from_abc(a, b, c)


def rotation_error_deg(p, q) -> float:
    """The angle of the rotation that takes p to q: acos((trace(p^T q) - 1) / 2)."""
    trace = sum(p[k][i] * q[k][i] for i in range(3) for k in range(3))
    return math.degrees(math.acos(max(-1.0, min(1.0, (trace - 1.0) / 2.0))))


@dataclasses.dataclass
class PoseError:
    position_mm: float
    angle_deg: float


def pose_error(values: Sequence[float], frame: TruthFrame) -> PoseError:
    """How far a line's pose is from a frame's true pose.  The angle compares whole
    rotations, so it stays meaningful where the three angles themselves jump (a view
    straight down the marker's axis)."""
    m = invert(frame.conv)
    tracked = position_mm(values)
    dist = math.sqrt(sum((tracked[i] - m[i][3]) ** 2 for i in range(3)))
    true_rotation = [row[:3] for row in m]
    return PoseError(dist, rotation_error_deg(rotation_from_line(values), true_rotation))


# ---- which frame a line came from --------------------------------------------------

@dataclasses.dataclass
class Match:
    camera: int
    frame: TruthFrame


class FrameIndex:
    """The truth logs of several cameras, searchable by time.

    A line is matched to the latest frame any camera rendered before the line arrived:
    only the selected camera's graph runs, so its log is the one being written.  A
    frame older than max_age seconds is no match (the tool sends nothing without a
    new frame, so such a line cannot have come from it)."""

    def __init__(self, logs: Dict[int, Iterable[TruthFrame]], max_age: float = 1.0):
        self.max_age = max_age
        self.frames = {cam: sorted(frames, key=lambda f: f.unix) for cam, frames in logs.items()}
        self._times = {cam: [f.unix for f in frames] for cam, frames in self.frames.items()}

    def latest_before(self, unix: float) -> Optional[Match]:
        best = None
        for cam, times in self._times.items():
            i = bisect.bisect_right(times, unix) - 1
            if i < 0:
                continue
            frame = self.frames[cam][i]
            if best is None or frame.unix > best.frame.unix:
                best = Match(cam, frame)
        if best is None or unix - best.frame.unix > self.max_age:
            return None
        return best


# ---- Poser's camera ------------------------------------------------------------------

# Poser's native unit in millimetres (8.6 feet).
MM_PER_PNU = 2621.28


def poser_view_of_truth(frame: TruthFrame):
    """Where Poser's camera should stand for a frame, with the marker at Poser's origin
    on the floor: the marker's x, normal and -y are Poser's X, Y (up) and Z.  Returns
    (position in PNU, rotation whose columns are the Poser camera's axes).  Poser's
    camera looks along its -Z with +Y up, the tracked camera along +z with +y down."""
    m = invert(frame.conv)
    pos = (m[0][3] / MM_PER_PNU, m[2][3] / MM_PER_PNU, -m[1][3] / MM_PER_PNU)
    r = [row[:3] for row in m]
    in_poser = [r[0], r[2], [-v for v in r[1]]]
    rot = [[row[0], -row[1], -row[2]] for row in in_poser]
    return pos, rot


def world_of_poser(world: Sequence[Sequence[float]]):
    """(position, rotation) from Poser's 4 x 4 WorldMatrix, which is laid out for row
    vectors: its rows are the camera's axes and its fourth row the position."""
    pos = tuple(world[3][:3]) if len(world) == 4 and len(world[3]) >= 3 else None
    rot = [[world[j][i] for j in range(3)] for i in range(3)]
    return pos, rot


def poser_error(position, rotation, frame: TruthFrame) -> PoseError:
    """How far Poser's camera (position in PNU, rotation) is from where the frame says."""
    want_pos, want_rot = poser_view_of_truth(frame)
    dist = math.sqrt(sum((position[i] - want_pos[i]) ** 2 for i in range(3))) * MM_PER_PNU
    return PoseError(dist, rotation_error_deg(rotation, want_rot))


def percentile(values: Sequence[float], q: float) -> float:
    """Linear between the closest ranks; q from 0 to 100; NaN for no values."""
    if not values:
        return math.nan
    s = sorted(values)
    k = (len(s) - 1) * q / 100.0
    lo = math.floor(k)
    hi = min(lo + 1, len(s) - 1)
    return s[lo] + (s[hi] - s[lo]) * (k - lo)
