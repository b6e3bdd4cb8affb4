# -*- coding: utf-8 -*-
"""Quorvel.py: the Poser side of Quorvel.

Copy this file into Poser's scripts folder and run it from Poser's script menu.  It
paints Poser's background in the colour key, starts the Quorvel tool, and from then on
turns every camera pose the tool sends into Poser's camera (and, if the tool's
Quorvel.ini asks for it, steps the timeline).  When the tool quits, or when you run
this script a second time, Poser gets back its camera, frame and background; with
record = on the frames the session visited keep the tracked camera as keys, and the
take's file can key it onto another camera later (apply_take, below).

Written for Poser 11 to 14: the Python 2.7 and 3.7 that Poser embeds.  Keep it to what
both understand (no f-strings, nothing newer than 3.7).

Settings: edit the SETTINGS block below, or put the same names in a file
Quorvel-script.ini beside this script, one "name = value" a line (that file wins, so
a new copy of the script keeps your settings).
"""

from __future__ import absolute_import, division, print_function

import errno
import math
import os
import select
import socket
import subprocess
import sys
import time

try:
    import poser
except ImportError:     # outside Poser; the tests hand in a stand-in
    poser = None

# ---- settings ---------------------------------------------------------------------

SETTINGS = {
    # The tool.  Its own folder must hold Quorvel.ini and Data\ (it is started there).
    "tool": os.path.join("Quorvel", "quorvel.exe"),   # relative: beside this script
    # The Poser camera to drive: "Dolly Camera" (it moves where its dials say) or the
    # orbiting "Main Camera" / "Aux Camera".
    "camera": "Dolly Camera",
    # The colour key, RRGGBB in hex: Poser's background gets it, and the tool shows
    # the camera video wherever the screen has this colour.
    "key": "ff00ff",
    # The length unit of [MARKER] width in the tool's Quorvel.ini: mm, cm, m, in, ft.
    "unit": "mm",
    # The PC camera's horizontal field of view in degrees (our sample calibration:
    # 46.1), or "off" to leave Poser's focal length alone.
    "fov": "46.1",
    # The frame width in mm that Poser's focal length refers to.
    "film_width": "36",
    # Where the PC camera's lens centre lies: "auto" reads it from the calibration
    # beside the tool (Data\camera_para.dat), "off" takes the picture's middle.
    # Poser's lens centre is always the middle of its view, so a camera whose centre
    # is off the middle gets Poser's camera turned by that small angle.
    "lens_centre": "auto",
    # How Poser keeps running while we wait: "timer" (a timer of Poser's own window,
    # Poser 9 and later), "loop" (a loop that lets Poser handle its events) or "auto".
    "events": "auto",
    # How often the connection is looked at, in milliseconds.
    "poll_ms": "15",
    # How long to wait for the tool to connect, in seconds (0: as long as it runs).
    "connect_timeout": "60",
    # A file for the session's messages ("" for none); "log_lines = on" adds every
    # line the tool sends, with the time it arrived.
    "log": "",
    "log_lines": "off",
    # A steady camera: "on" smooths the pose with a filter that follows quick moves
    # at once and holds still when the camera is still; "off" shows every pose as
    # the tool sends it.
    "smoothing": "on",
    # How steady the camera stands at rest: the filter's cut-off in hertz there
    # (lower: steadier, but a slow creep follows later).
    "smoothing_cutoff": "0.03",
    # How quickly the filter lets go when the camera moves: the cut-off rises by
    # this many hertz per mm/s at arm's length (and per tenth of a degree per second).
    "smoothing_beta": "0.015",
    # "on": every frame the session visits keeps a key of the camera's dials with
    # the pose tracked there, and the take is written to a file (see takes).
    "record": "off",
    # The folder for the takes ("": beside the scene where Poser tells where it
    # is, or else beside this script).
    "takes": "",
}

SETTINGS_FILE = "Quorvel-script.ini"

# ---- what the tool sends ----------------------------------------------------------

# The tool multiplies the marker's length unit by this before it sends a position.
LINE_SCALE = 0.047777777777777774
# The pose the tool sends when it sees no marker; the camera stays where it is.
NO_MARKER = (0.0, -30.0, 0.0, 0.0, -45.0, 0.0)
ANSWER = b"ok\r\n"
LONGEST_LINE = 4096          # a "line" longer than this is garbage, not a pose

# Poser's native unit, in millimetres (8.6 ft).
MM_PER_PNU = 2621.28
UNIT_MM = {"mm": 1.0, "cm": 10.0, "m": 1000.0, "in": 25.4, "ft": 304.8,
           "pnu": MM_PER_PNU}

# The cameras whose world pose is simply their dials.  The orbiting ones turn their
# dolly vector with them.
DOLLY_CAMERAS = ("STD_CAMERA",)
ORBIT_CAMERAS = ("MAIN_CAMERA", "AUX_CAMERA")

_clock = getattr(time, "monotonic", time.time)


class SettingsError(Exception):
    pass


class SessionError(Exception):
    pass


# ---- settings ---------------------------------------------------------------------

def script_folder():
    """Where this file is; Poser may run a script without __file__."""
    try:
        return os.path.dirname(os.path.abspath(__file__))
    except NameError:
        return os.getcwd()


def read_settings_file(path):
    """name = value lines; '#' and ';' start comments.  Unknown names are errors, so a
    typing mistake does not pass unnoticed."""
    values = {}
    with open(path, "rb") as f:
        data = f.read()
    # Windows editors may begin the file with a byte order mark, and write UTF-8 or
    # the ANSI code page.
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    try:
        lines_text = data.decode("utf-8")
    except UnicodeDecodeError:
        lines_text = data.decode("latin-1")
    for number, raw in enumerate(lines_text.splitlines(), 1):
        text = raw.strip()
        if not text or text[0] in "#;" or (text[0] == "[" and text[-1] == "]"):
            continue
        if "=" not in text:
            raise SettingsError("%s line %d: expected name = value, not %r"
                                % (path, number, text))
        name, value = [part.strip() for part in text.split("=", 1)]
        name = name.lower()
        if name not in SETTINGS:
            raise SettingsError("%s line %d: unknown setting %r (known: %s)"
                                % (path, number, name, ", ".join(sorted(SETTINGS))))
        if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
            value = value[1:-1]
        values[name] = value
    return values


def _number(name, text, low, high, integer=False):
    try:
        value = int(text) if integer else float(text)
    except (TypeError, ValueError):
        value = None
    if value is None or value != value or not low <= value <= high:
        raise SettingsError("setting %s: %r is not a number from %s to %s"
                            % (name, text, low, high))
    return value


def _switch(name, text):
    t = ("%s" % (text,)).strip().lower()
    if t in ("on", "yes", "true", "1"):
        return True
    if t in ("off", "no", "false", "0", ""):
        return False
    raise SettingsError("setting %s: %r is neither on nor off" % (name, text))


def parse_key(text):
    """RRGGBB, also written #RRGGBB or 0xRRGGBB, to the number the tool takes."""
    t = ("%s" % (text,)).strip().lower()
    if t.startswith("#"):
        t = t[1:]
    elif t.startswith("0x"):
        t = t[2:]
    if len(t) != 6 or any(c not in "0123456789abcdef" for c in t):
        raise SettingsError("setting key: %r is not a colour RRGGBB in hex, like ff00ff"
                            % (text,))
    return int(t, 16)


class Settings(object):
    """The checked settings; every bad value gets its own message."""

    def __init__(self, raw, folder):
        self.tool = os.path.join(folder, os.path.expanduser(raw["tool"]))
        self.camera = ("%s" % (raw["camera"],)).strip()
        if not self.camera:
            raise SettingsError("setting camera: empty; name a Poser camera,"
                                " such as Dolly Camera")
        self.key = parse_key(raw["key"])
        unit = ("%s" % (raw["unit"],)).strip().lower()
        if unit not in UNIT_MM:
            raise SettingsError("setting unit: %r is not one of %s"
                                % (raw["unit"], ", ".join(sorted(UNIT_MM))))
        self.unit_name = unit
        self.unit_mm = UNIT_MM[unit]
        if ("%s" % (raw["fov"],)).strip().lower() in ("off", "none", ""):
            self.fov = None
        else:
            self.fov = _number("fov", raw["fov"], 1.0, 179.0)
        self.film_width = _number("film_width", raw["film_width"], 1.0, 1000.0)
        self.lens_centre = ("%s" % (raw["lens_centre"],)).strip().lower()
        if self.lens_centre not in ("auto", "off"):
            raise SettingsError("setting lens_centre: %r is not auto or off"
                                % (raw["lens_centre"],))
        self.events = ("%s" % (raw["events"],)).strip().lower()
        if self.events not in ("auto", "timer", "loop"):
            raise SettingsError("setting events: %r is not auto, timer or loop"
                                % (raw["events"],))
        self.poll_ms = _number("poll_ms", raw["poll_ms"], 1, 1000, integer=True)
        self.connect_timeout = _number("connect_timeout", raw["connect_timeout"],
                                       0.0, 86400.0)
        log = ("%s" % (raw["log"],)).strip()
        self.log = os.path.join(folder, os.path.expanduser(log)) if log else None
        self.log_lines = _switch("log_lines", raw["log_lines"])
        self.smoothing = _switch("smoothing", raw["smoothing"])
        self.smoothing_cutoff = _number("smoothing_cutoff", raw["smoothing_cutoff"], 0.001, 100.0)
        self.smoothing_beta = _number("smoothing_beta", raw["smoothing_beta"], 0.0, 100.0)
        self.record = _switch("record", raw["record"])
        takes = ("%s" % (raw["takes"],)).strip()
        self.takes = os.path.join(folder, os.path.expanduser(takes)) if takes else None
        self.folder = folder

    def smoother(self):
        if not self.smoothing:
            return None
        return SteadyPose(self.smoothing_cutoff, self.smoothing_beta)

    @property
    def focal(self):
        """Poser's focal length for the PC camera's field of view, or None."""
        if self.fov is None:
            return None
        return self.film_width / 2.0 / math.tan(math.radians(self.fov) / 2.0)


def load_settings(folder=None, path=None):
    folder = folder or script_folder()
    raw = dict(SETTINGS)
    path = path or os.environ.get("QUORVEL_SCRIPT_INI") or os.path.join(folder, SETTINGS_FILE)
    if os.path.exists(path):
        try:
            raw.update(read_settings_file(path))
        except (IOError, OSError) as e:
            raise SettingsError("%s: cannot be read: %s" % (path, e))
    return Settings(raw, folder)


# ---- from the tool's pose to Poser's camera ---------------------------------------

def _rz(t):
    c, s = math.cos(t), math.sin(t)
    return [[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]]


def _ry(t):
    c, s = math.cos(t), math.sin(t)
    return [[c, 0.0, s], [0.0, 1.0, 0.0], [-s, 0.0, c]]


def _mul(p, q):
    return [[sum(p[i][k] * q[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def _apply(m, v):
    return [sum(m[i][k] * v[k] for k in range(3)) for i in range(3)]


def _transpose(m):
    return [[m[j][i] for j in range(3)] for i in range(3)]


def camera_in_poser(values, unit_mm):
    """The real camera in Poser's world, from a cam line's six values.

    The marker lies at the origin on the floor: its x axis is Poser's X, its normal
    Poser's Y (up) and its y axis Poser's -Z, which is the order the line already
    sends the position in (x, z, -y).  The tool's camera looks along its +z with +y
    down; Poser's looks along -Z with +Y up, so two of its axes are the tool's
    negated.  Returns (position in PNU, rotation whose columns are the Poser camera's
    X, Y and Z axes in world terms)."""
    pnu = LINE_SCALE * MM_PER_PNU / unit_mm
    position = [values[0] / pnu, values[1] / pnu, values[2] / pnu]
    a = math.radians(values[3]) + math.pi / 2
    b = math.pi / 2 - math.radians(values[4])
    c = a - math.radians(values[5]) - math.pi / 2
    in_marker = _mul(_mul(_rz(a), _ry(b)), _rz(c - a))      # the camera's axes, columns
    to_poser = [[1.0, 0.0, 0.0], [0.0, 0.0, 1.0], [0.0, -1.0, 0.0]]
    flip = [[1.0, 0.0, 0.0], [0.0, -1.0, 0.0], [0.0, 0.0, -1.0]]
    return position, _mul(_mul(to_poser, in_marker), flip)


def _rx(t):
    c, s = math.cos(t), math.sin(t)
    return [[1.0, 0.0, 0.0], [0.0, c, -s], [0.0, s, c]]


def read_lens_centre(path):
    """(dx, dy): where the middle of the camera's picture lies from its lens centre, in
    units of the focal length (x right, y down), from the first record of a camera
    parameter file; None when the file cannot be read as one."""
    import struct
    try:
        with open(path, "rb") as f:
            record = f.read(136)
        if len(record) < 136:
            return None
        values = struct.unpack(">ii16d", record)
    except (IOError, OSError, struct.error):
        return None
    xsize, ysize = values[0], values[1]
    fx, cx, fy, cy = values[2], values[4], values[7], values[8]
    if not (xsize > 0 and ysize > 0 and fx > 0 and fy > 0):
        return None
    # Pixel centres at whole numbers: the picture's middle is at (size - 1) / 2.
    return ((xsize - 1) / 2.0 - cx) / fx, ((ysize - 1) / 2.0 - cy) / fy


def lens_turn(centre):
    """The turn of Poser's camera, in its own axes, that points its view's middle
    where the PC camera's picture has its middle."""
    dx, dy = centre
    a = math.atan(-dx)
    b = math.atan(-dy * math.cos(a))
    return _mul(_ry(a), _rx(b))


def euler_yxz(r):
    """(yaw, pitch, roll) in degrees with r = Ry(yaw) . Rx(pitch) . Rz(roll): the order
    Poser turns a camera in.  Straight up or down, roll is 0 and yaw takes it all."""
    s = max(-1.0, min(1.0, -r[1][2]))
    pitch = math.asin(s)
    if abs(s) > 0.9999999:
        yaw = math.atan2(-r[2][0], r[0][0])
        roll = 0.0
    else:
        yaw = math.atan2(r[0][2], r[2][2])
        roll = math.atan2(r[1][0], r[1][1])
    return math.degrees(yaw), math.degrees(pitch), math.degrees(roll)


def nearest_turn(angle, previous):
    """angle plus whole turns, as close as can be to previous: a camera passing
    behind the marker keeps turning instead of spinning back the long way when Poser
    interpolates between keys."""
    if previous is None:
        return angle
    return angle + 360.0 * round((previous - angle) / 360.0)


def camera_dials(position, rotation, orbiting, previous=None):
    """The dials that put a camera at position with rotation.  A dolly camera stands at
    its dolly values; an orbiting one at its dolly vector turned by its rotation."""
    yaw, pitch, roll = euler_yxz(rotation)
    if previous:
        yaw = nearest_turn(yaw, previous.get("yaw"))
        roll = nearest_turn(roll, previous.get("roll"))
    dolly = _apply(_transpose(rotation), position) if orbiting else list(position)
    return {"yaw": yaw, "pitch": pitch, "roll": roll,
            "x": dolly[0], "y": dolly[1], "z": dolly[2]}


# ---- a steady camera --------------------------------------------------------------

def quaternion(r):
    """(w, x, y, z) of a rotation matrix."""
    trace = r[0][0] + r[1][1] + r[2][2]
    if trace > 0.0:
        k = 2.0 * math.sqrt(trace + 1.0)
        q = (k / 4.0, (r[2][1] - r[1][2]) / k, (r[0][2] - r[2][0]) / k, (r[1][0] - r[0][1]) / k)
    elif r[0][0] >= r[1][1] and r[0][0] >= r[2][2]:
        k = 2.0 * math.sqrt(1.0 + r[0][0] - r[1][1] - r[2][2])
        q = ((r[2][1] - r[1][2]) / k, k / 4.0, (r[0][1] + r[1][0]) / k, (r[0][2] + r[2][0]) / k)
    elif r[1][1] >= r[2][2]:
        k = 2.0 * math.sqrt(1.0 + r[1][1] - r[0][0] - r[2][2])
        q = ((r[0][2] - r[2][0]) / k, (r[0][1] + r[1][0]) / k, k / 4.0, (r[1][2] + r[2][1]) / k)
    else:
        k = 2.0 * math.sqrt(1.0 + r[2][2] - r[0][0] - r[1][1])
        q = ((r[1][0] - r[0][1]) / k, (r[0][2] + r[2][0]) / k, (r[1][2] + r[2][1]) / k, k / 4.0)
    n = math.sqrt(sum(c * c for c in q))
    return tuple(c / n for c in q)


def rotation_of(q):
    w, x, y, z = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
            [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
            [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]


def _turn_between(p, q):
    """The rotation vector (axis times angle in degrees) that turns p into q."""
    pw, px, py, pz = p
    qw, qx, qy, qz = q
    # conj(p) * q
    w = pw * qw + px * qx + py * qy + pz * qz
    v = (pw * qx - px * qw - py * qz + pz * qy,
         pw * qy + px * qz - py * qw - pz * qx,
         pw * qz - px * qy + py * qx - pz * qw)
    if w < 0.0:         # the short way round
        w, v = -w, tuple(-c for c in v)
    s = math.sqrt(sum(c * c for c in v))
    if s < 1e-15:
        return (0.0, 0.0, 0.0)
    angle = math.degrees(2.0 * math.atan2(s, w))
    return tuple(c / s * angle for c in v)


def slerp(p, q, u):
    """The rotation u of the way from p to q along the shorter arc."""
    dot = sum(a * b for a, b in zip(p, q))
    if dot < 0.0:
        q, dot = tuple(-c for c in q), -dot
    if dot > 0.9995:        # so close that a straight line is as good, and stable
        out = tuple(a + u * (b - a) for a, b in zip(p, q))
    else:
        theta = math.acos(dot)
        a = math.sin((1.0 - u) * theta) / math.sin(theta)
        b = math.sin(u * theta) / math.sin(theta)
        out = tuple(a * x + b * y for x, y in zip(p, q))
    n = math.sqrt(sum(c * c for c in out))
    return tuple(c / n for c in out)


def _smoothing_factor(cutoff, dt):
    """How far a first-order low-pass of this cut-off (Hz) moves in dt seconds."""
    tau = 1.0 / (2.0 * math.pi * cutoff)
    return 1.0 / (1.0 + tau / dt)


class SteadyPose(object):
    """The One Euro filter (Casiez, Roussel and Vogel, 2012) on a camera pose: a
    low-pass whose cut-off rises with the speed, so a still camera stands still and a
    moving one is not left behind.  The position is filtered as one point (one
    cut-off for all three axes, so a move keeps its direction), the orientation as a
    rotation: a step along the arc from the last filtered rotation to the new one,
    so it never spins through a wrap of an angle.  The speeds, from the last
    filtered pose to each new one, are low-passed at a fixed cut-off of their own;
    for the rotation's a degree counts as MM_PER_DEGREE."""

    SPEED_CUTOFF = 1.0       # Hz, for the speeds themselves
    MM_PER_DEGREE = 10.0     # a degree at arm's length moves the picture about 1 cm
    NEAR_MM = 500.0          # arm's length: speeds nearer than this count as they are

    def __init__(self, cutoff, beta):
        self.cutoff = cutoff
        self.beta = beta
        self.reset()

    def reset(self):
        """Start afresh: the next pose is taken as it is."""
        self.state = None

    def __call__(self, t, position, rotation):
        """(position in mm, rotation matrix) at time t in seconds, filtered."""
        q = quaternion(rotation)
        if self.state is not None and t > self.state[0]:
            last, p, r, move, turn = self.state
            dt = t - last
            a = _smoothing_factor(self.SPEED_CUTOFF, dt)
            move = [m + a * ((x - y) / dt - m) for m, x, y in zip(move, position, p)]
            turn = [w + a * (v / dt - w) for w, v in zip(turn, _turn_between(r, q))]
            # The tracker's noise grows with the distance, its position's as the
            # square and its angle's in proportion: so speeds count against it, or a
            # still camera far away would seem to move.
            near = self.NEAR_MM / max(self.NEAR_MM, math.sqrt(sum(x * x for x in p)))
            speed = math.sqrt(sum(m * m for m in move)) * near * near
            spin = math.sqrt(sum(w * w for w in turn)) * self.MM_PER_DEGREE * near
            ap = _smoothing_factor(self.cutoff + self.beta * speed, dt)
            ar = _smoothing_factor(self.cutoff + self.beta * spin, dt)
            position = [y + ap * (x - y) for x, y in zip(position, p)]
            q = slerp(r, q, ar)
        elif self.state is not None:    # no time has passed: keep what we have
            return list(self.state[1]), rotation_of(self.state[2])
        else:
            move, turn = [0.0, 0.0, 0.0], [0.0, 0.0, 0.0]
        self.state = (t, list(position), q, move, turn)
        return list(position), rotation_of(q)


class NotAPose(Exception):
    pass


class PoseFollower(object):
    """From cam lines to a camera's dials, one line after the other: the pose in
    Poser's terms, smoothed if asked, its angles kept turning from one line to the
    next.  The session and apply_take both go through it, so a take re-applied gives
    the dials the session gave."""

    def __init__(self, unit_mm, orbiting, smoother=None, focal=None, lens_centre=None):
        self.unit_mm = unit_mm
        self.orbiting = orbiting
        self.smoother = smoother
        self.focal = focal
        # Poser's view has its middle on the lens axis; the PC camera's picture may not.
        self.turn = None if lens_centre is None else lens_turn(lens_centre)
        self.previous = None

    def follow(self, values, t):
        """The dials for a cam line that arrived at t seconds, or None for the fixed
        pose (the marker unseen; the filter then starts afresh at the next sighting).
        A line whose dials would not be numbers raises NotAPose and changes nothing."""
        if tuple(values) == NO_MARKER:
            if self.smoother is not None:
                self.smoother.reset()
            return None
        position, rotation = camera_in_poser(values, self.unit_mm)
        saved = None
        if self.smoother is not None:
            saved = self.smoother.state
            mm, rotation = self.smoother(t, [v * MM_PER_PNU for v in position], rotation)
            position = [v / MM_PER_PNU for v in mm]
        if self.turn is not None:
            rotation = _mul(rotation, self.turn)
        dials = camera_dials(position, rotation, self.orbiting, self.previous)
        # A huge but finite line can still overflow in Poser's units: then no dial of
        # it is set, rather than some dials of a pose that is no pose.
        if not all(_finite(v) for v in dials.values()):
            if self.smoother is not None:
                self.smoother.state = saved
            raise NotAPose()
        self.previous = dials
        if self.focal is not None:
            dials = dict(dials, focal=self.focal)
        return dials


# ---- the timeline -----------------------------------------------------------------

class Timeline(object):
    """Where the anim line says the frame goes: from min to max by step on every cam
    line, round again from min or (yoyo) back and forth.  -1 means the current frame."""

    def __init__(self, low, high, step, yoyo, current, frames):
        last = max(0, frames - 1)
        low = current if low == -1 else low
        high = current if high == -1 else high
        self.notes = []
        if low > high:
            self.notes.append("anim: min %d is after max %d; they are swapped" % (low, high))
            low, high = high, low
        if low < 0 or high > last:
            self.notes.append("anim: frames %d to %d lie outside the scene's 0 to %d;"
                              " cut to fit" % (low, high, last))
        self.low = min(max(low, 0), last)
        self.high = min(max(high, 0), last)
        self.step = step
        self.yoyo = bool(yoyo)
        span = self.high - self.low
        self.period = 2 * span if self.yoyo else span + 1
        start = current if self.low <= current <= self.high else self.low
        self.place = start - self.low

    def advance(self):
        """The next frame."""
        if self.period > 0:
            self.place = (self.place + self.step) % self.period
        return self.frame()

    def frame(self):
        span = self.high - self.low
        p = self.place
        if self.yoyo and p > span:
            p = 2 * span - p
        return self.low + p


# ---- Poser ------------------------------------------------------------------------

class PoserCamera(object):
    """One Poser camera's dials, found by channel code, so names need not match."""

    def __init__(self, api, scene, name):
        actor = None
        try:
            actor = scene.Actor(name)
        except Exception:
            actor = None
        if actor is None or not actor.IsCamera():
            raise SessionError("there is no camera named %r in this scene" % (name,))
        self.actor = actor
        internal = actor.InternalName()
        if internal in DOLLY_CAMERAS:
            self.orbiting = False
        elif internal in ORBIT_CAMERAS:
            self.orbiting = True
        else:
            raise SessionError(
                "%s follows a figure or is a fixed view; choose Dolly Camera, Main Camera"
                " or Aux Camera" % (name,))
        codes = {"yaw": "kParmCodeYROT", "pitch": "kParmCodeXROT", "roll": "kParmCodeZROT",
                 "x": "kParmCodeXTRAN", "y": "kParmCodeYTRAN", "z": "kParmCodeZTRAN",
                 "focal": "kParmCodeFOCAL"}
        self.parms = {}
        for dial, code in codes.items():
            parm = actor.ParameterByCode(getattr(api, code))
            if parm is None:
                raise SessionError("%s has no %s dial" % (name, code[9:].lower()))
            self.parms[dial] = parm

    def values(self):
        return dict((dial, parm.Value()) for dial, parm in self.parms.items())

    def set(self, values):
        for dial, value in values.items():
            self.parms[dial].SetValue(value)

    def key(self, frame, dials):
        """A key of these dials at frame, where Poser lets us make one (Poser keys a
        dial it sets anyway when it animates; this makes sure of it)."""
        for dial in dials:
            add = getattr(self.parms[dial], "AddKeyFrame", None)
            if callable(add):
                add(frame)

    def has_key_methods(self):
        """Whether this Poser lets us list a dial's keys and delete one."""
        return all(callable(getattr(parm, name, None)) for parm in self.parms.values()
                   for name in ("NextKeyFrame", "PrevKeyFrame", "DeleteKeyFrame"))

    def read_keys(self, scene):
        """Every dial's keys, {dial: {frame: value}}, walked with NextKeyFrame from
        frame 0 (whether frame 0 itself holds one, PrevKeyFrame at frame 1 tells).
        Moves the current frame; the caller puts it back."""
        last = max(0, scene.NumFrames() - 1)
        keys = dict((dial, {}) for dial in self.parms)
        if last == 0:
            for dial in keys:
                keys[dial][0] = None
        else:
            scene.SetFrame(1)
            for dial, parm in self.parms.items():
                if parm.PrevKeyFrame() == 0:
                    keys[dial][0] = None
        frame = 0
        while True:
            scene.SetFrame(frame)
            for dial, parm in self.parms.items():
                if frame in keys[dial]:
                    keys[dial][frame] = parm.Value()
                later = parm.NextKeyFrame()
                if later is not None and frame < later <= last:
                    keys[dial].setdefault(int(later), None)
            ahead = [f for dial_keys in keys.values() for f in dial_keys if f > frame]
            if not ahead:
                return keys
            frame = min(ahead)

    def read_frames(self, scene):
        """The dials at every frame of the scene, {frame: values}."""
        out = {}
        for frame in range(max(1, scene.NumFrames())):
            scene.SetFrame(frame)
            out[frame] = self.values()
        return out


# ---- the session ------------------------------------------------------------------

def printable(text):
    """ASCII only: Python 2's files and Poser's console take nothing else for sure,
    and a garbled line must not end the session."""
    if isinstance(text, bytes):
        text = text.decode("latin-1")
    return text.encode("ascii", "backslashreplace").decode("ascii")


def _frame_ranges(frames):
    """1 2 3 7 8 as "1-3, 7-8"."""
    out, start = [], None
    for i, f in enumerate(frames):
        if start is None:
            start = f
        if i + 1 == len(frames) or frames[i + 1] != f + 1:
            out.append("%d" % f if f == start else "%d-%d" % (start, f))
            start = None
    return ", ".join(out)


def scene_folder(scene):
    """The folder of the scene's file, where this Poser tells it."""
    try:
        path = scene.Path()
    except Exception:
        return None
    return os.path.dirname(path) if path else None


def _finite(value):
    return value == value and abs(value) != float("inf")


def _would_block(e):
    return getattr(e, "errno", None) in (errno.EAGAIN, errno.EWOULDBLOCK, 10035)


class Session(object):
    """One run of the tool: listen, start it, follow its lines, put Poser back.

    Nothing here blocks: step() does what has arrived and returns, so Poser's own
    timer or event loop can call it.  Every Poser call happens inside step() or
    start(), on the thread that calls them."""

    def __init__(self, settings, api, say=None):
        self.settings = settings
        self.api = api
        self.scene = api.Scene()
        self._say = say or (lambda text: print("Quorvel: " + text))
        self.state = "new"
        self.listener = None
        self.conn = None
        self.proc = None
        self.pending = b""
        self.outbox = b""
        self.timeline = None
        self.deadline = None
        self.saved = None
        self.keys = None            # dial -> {frame: value}: Poser's keys before we came
        self.originals = {}         # or, where Poser cannot tell its keys, frame -> dials
        self.touched = set()        # the frames at which we set them
        self.recorded = set()       # those of them that keep their keys (record = on)
        self.follower = None
        self.started = _clock()
        self.take = None
        self.take_path = None
        self.lens_centre = None     # the PC camera's lens centre, when Poser's view follows it
        self.lines = 0
        self.cam_lines = 0
        self.bad_lines = 0
        self.exit_code = None
        self.error = None
        self.log_file = None
        self.timer = None

    # -- messages --

    def say(self, text):
        text = printable(text)
        self._say(text)
        self._log(text)

    def _log(self, text):
        if self.log_file is not None:
            self.log_file.write("%.3f %s\n" % (time.time(), printable(text)))
            self.log_file.flush()

    @property
    def finished(self):
        return self.state == "done"

    # -- start --

    def start(self):
        """Everything up to the tool's start; a failure leaves Poser as it was."""
        s = self.settings
        if s.log:
            try:
                self.log_file = open(s.log, "a")
            except (IOError, OSError) as e:
                raise SessionError("cannot write the log %s: %s" % (s.log, e))
        try:
            self._start()
        except Exception:
            if self.log_file is not None:
                self.log_file.close()
                self.log_file = None
            raise

    def _start(self):
        s = self.settings
        if not os.path.isfile(s.tool):
            raise SessionError("the tool is not at %s; set tool in %s"
                               % (s.tool, SETTINGS_FILE))
        self.camera = PoserCamera(self.api, self.scene, s.camera)
        if s.lens_centre == "auto":
            calibration = os.path.join(os.path.dirname(s.tool), "Data", "camera_para.dat")
            self.lens_centre = read_lens_centre(calibration)
            if self.lens_centre is None:
                self.say("no calibration at %s; Poser's view keeps its middle" % calibration)
        self.follower = PoseFollower(s.unit_mm, self.camera.orbiting, s.smoother(), s.focal,
                                     self.lens_centre)
        if s.record:
            self._open_take()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            self.listener.bind(("127.0.0.1", 0))
            self.listener.listen(1)
            self.listener.setblocking(False)
            port = self.listener.getsockname()[1]
            self._save()
            self._paint()
            argv = [s.tool, str(port), "%06x" % s.key]
            try:
                # The tool reads .\Quorvel.ini and Data\ from where it is started.
                self.proc = subprocess.Popen(argv, cwd=os.path.dirname(s.tool) or ".",
                                             close_fds=os.name != "nt")
            except (OSError, ValueError) as e:
                raise SessionError("cannot start %s: %s" % (s.tool, e))
        except Exception:
            self._restore()
            self._close_sockets()
            raise
        self.state = "connecting"
        if s.connect_timeout > 0:
            self.deadline = _clock() + s.connect_timeout
        self.say("started %s (process %d) on port %d; waiting for it to connect"
                 % (s.tool, self.proc.pid, port))

    def _save(self):
        scene = self.scene
        background = None
        if hasattr(scene, "BackgroundColor"):
            background = tuple(scene.BackgroundColor())
        here = scene.Frame()
        self.saved = {"frame": here, "background": background,
                      "current": scene.CurrentCamera()}
        # What the camera's animation is, read before we change anything: the user
        # may drag the time slider to any frame later, and by then the values Poser
        # interpolates there come partly from our own keys.  Where Poser tells its
        # keys we keep those (Poser interpolates with splines, so a key written back
        # where there was none would bend the curve); otherwise every frame's values.
        if self.camera.has_key_methods():
            self.keys = self.camera.read_keys(scene)
        else:
            self.originals = self.camera.read_frames(scene)
        scene.SetFrame(here)

    def _open_take(self):
        """The take's file, named for the time it starts, in the takes folder."""
        s = self.settings
        folder = s.takes or scene_folder(self.scene) or s.folder
        stamp = time.strftime("%Y%m%d-%H%M%S")
        path = os.path.join(folder, "take-%s.txt" % stamp)
        number = 1
        while os.path.exists(path):
            number += 1
            path = os.path.join(folder, "take-%s-%d.txt" % (stamp, number))
        try:
            if not os.path.isdir(folder):
                os.makedirs(folder)
            self.take = open(path, "w")
        except (IOError, OSError) as e:
            raise SessionError("cannot write the take %s: %s; set takes in %s"
                               % (path, e, SETTINGS_FILE))
        self.take_path = path
        fov = "off" if s.fov is None else "%r" % s.fov
        self.take.write(TAKE_HEADER % {
            "camera": printable(s.camera), "unit": s.unit_name, "fov": fov,
            "film_width": "%r" % s.film_width, "smoothing": "on" if s.smoothing else "off",
            "cutoff": "%r" % s.smoothing_cutoff, "beta": "%r" % s.smoothing_beta,
            "lens_centre": "off" if self.lens_centre is None else "%r %r" % self.lens_centre,
            "when": time.strftime("%Y-%m-%d %H:%M:%S")})
        self.take.flush()

    def _paint(self):
        key = self.settings.key
        self.scene.SetBackgroundColor(((key >> 16) & 255) / 255.0,
                                      ((key >> 8) & 255) / 255.0, (key & 255) / 255.0)
        self.scene.SetCurrentCamera(self.camera.actor)
        self.scene.DrawAll()

    # -- the loop's one step --

    def step(self):
        """Handles what has happened since the last step; False once it is all over."""
        try:
            if self.state == "connecting":
                self._await_connection()
            if self.state == "running":
                self._flush()
                self._receive()
            if self.state == "closing":
                self._await_exit()
        except Exception as e:      # whatever it was, Poser must get its scene back
            self.error = self.error or "stopped by an error: %r" % (e,)
            self.say(self.error)
            self._end()
        return self.state != "done"

    def wait_time(self):
        return self.settings.poll_ms / 1000.0

    def sockets(self):
        return [s for s in (self.listener, self.conn) if s is not None]

    def _await_connection(self):
        code = self.proc.poll()
        if code is not None:
            self.exit_code = code
            self.error = "the tool ended with exit code %d before it connected" % code
            self.say(self.error)
            self._end()
            return
        try:
            conn, _ = self.listener.accept()
        except socket.error as e:
            if _would_block(e):
                if self.deadline is not None and _clock() > self.deadline:
                    self.error = ("the tool did not connect within %g s; it was ended"
                                  % self.settings.connect_timeout)
                    self.say(self.error)
                    self._end()
                return
            raise
        conn.setblocking(False)
        self.conn = conn
        self.listener.close()       # one tool, one connection
        self.listener = None
        self.state = "running"
        self.say("the tool connected")

    def _receive(self):
        while self.state == "running":
            try:
                data = self.conn.recv(4096)
            except socket.error as e:
                if _would_block(e):
                    return
                data = b""          # reset by the peer: as good as closed
            if not data:
                if self.error is None and self.state == "running":
                    self.say("the tool closed the connection")
                self._closing()
                return
            self.pending += data
            self._take_lines()

    def _take_lines(self):
        while True:
            end = self.pending.find(b"\n")
            if end < 0:
                if len(self.pending) > LONGEST_LINE:
                    self._bad("a line of more than %d bytes" % LONGEST_LINE)
                    self.pending = b""
                    self._answer()
                return
            line, self.pending = self.pending[:end], self.pending[end + 1:]
            self.handle_line(line.rstrip(b"\r").decode("latin-1"))
            if self.state != "running":
                return

    def _bad(self, what):
        self.bad_lines += 1
        if self.bad_lines <= 20:
            self.say("ignored %s" % what)
        elif self.bad_lines == 21:
            self.say("more bad lines follow; they are no longer logged")

    def handle_line(self, text):
        """One line of the tool's.  Every line but anim gets an answer, whatever it
        holds: the tool waits for one after each line it sends."""
        self.lines += 1
        if self.settings.log_lines:
            self._log("line " + text)
        words = text.split()
        keyword = words[0] if words else ""
        if keyword == "anim":
            self._anim(words[1:], text)
            return
        try:
            if keyword == "cam":
                self._cam(words[1:], text)
            elif keyword == "quit":
                self.say("the tool quit")
            else:
                self._bad("an unknown line %r" % text[:80])
        finally:
            self._answer()
        if keyword == "quit":
            self._closing()

    def _anim(self, fields, text):
        try:
            if len(fields) != 4:
                raise ValueError
            low, high, step, yoyo = [int(f) for f in fields]
        except ValueError:
            self._bad("a malformed anim line %r" % text[:80])
            return
        self.timeline = Timeline(low, high, step, yoyo, self.saved["frame"],
                                 self.scene.NumFrames())
        for note in self.timeline.notes:
            self.say(note)

    def _cam(self, fields, text):
        try:
            if len(fields) != 6:
                raise ValueError
            values = tuple(float(f) for f in fields)
            if not all(_finite(v) for v in values):
                raise ValueError
        except ValueError:
            self._bad("a malformed cam line %r" % text[:80])
            return
        # The time as the take writes it, so a take re-applied smooths alike.
        t = float("%.4f" % (_clock() - self.started))
        try:
            dials = self.follower.follow(values, t)
        except NotAPose:
            self._bad("a cam line whose dials are not numbers in Poser %r" % text[:80])
            return
        self.cam_lines += 1
        if self.timeline is not None and self.timeline.step:
            frame = self.timeline.advance()
            if frame != self.scene.Frame():
                self.scene.SetFrame(frame)
        frame = self.scene.Frame()
        if self.take is not None:
            self.take.write("%d %.4f %s\n" % (frame, t, " ".join(fields)))
            self.take.flush()
        if dials is not None:
            self.touched.add(frame)
            self.camera.set(dials)
            if self.settings.record:
                self.recorded.add(frame)
                self.camera.key(frame, dials)
        self.scene.DrawAll()

    def _answer(self):
        self.outbox += ANSWER
        self._flush()

    def _flush(self):
        while self.outbox and self.conn is not None:
            try:
                sent = self.conn.send(self.outbox)
            except socket.error as e:
                if _would_block(e):
                    return
                self.outbox = b""   # the tool is gone; its end shows up as end of data
                return
            self.outbox = self.outbox[sent:]

    # -- the end --

    def _closing(self, wait=10.0):
        """The conversation is over: Poser gets its scene back at once, and the tool
        is given a moment to exit by itself."""
        self._restore()
        self._close_sockets()
        self.state = "closing"
        self.deadline = _clock() + wait
        self._await_exit()

    def _await_exit(self):
        code = self.proc.poll() if self.proc is not None else None
        if code is not None or self.proc is None:
            self.exit_code = code
            if code is not None:
                self.say("the tool ended with exit code %d" % code)
            self._end()
        elif _clock() > self.deadline:
            self.say("the tool did not end by itself; it was ended")
            self._end()

    def stop(self, why):
        """Ends the session from Poser's side.  The tool learns it from the closed
        connection, shows its own message and ends; if it has not after a few
        seconds, it is ended."""
        if self.state == "done":
            return
        self.error = self.error or why
        self.say(why)
        if self.state == "closing":
            return
        self._closing(wait=5.0)

    def _end(self):
        """Whatever state we are in: Poser as it was, no socket, no tool left."""
        self._restore()
        self._close_sockets()
        if self.proc is not None and self.proc.poll() is None:
            try:
                self.proc.kill()
            except OSError:
                pass
            self.proc.wait()
            if self.exit_code is None:
                self.exit_code = self.proc.returncode
        self.state = "done"
        self.say("session over: %d lines, %d cam lines" % (self.lines, self.cam_lines))
        if self.take is not None:
            self.take.close()
            self.take = None
            frames = sorted(self.recorded)
            where = " (%s)" % _frame_ranges(frames) if frames else ""
            self.say("recorded %d frames%s on the %s; the take is %s"
                     % (len(frames), where, self.settings.camera, self.take_path))
        if self.log_file is not None:
            self.log_file.close()
            self.log_file = None

    def _restore(self):
        if self.saved is None:
            return
        saved, self.saved = self.saved, None
        scene = self.scene
        failures = []

        def attempt(what, call, *args):
            try:
                call(*args)
            except Exception as e:
                failures.append("%s: %r" % (what, e))

        if self.touched - self.recorded:
            self._restore_camera(saved["frame"], attempt)
        attempt("frame", scene.SetFrame, saved["frame"])
        self.touched = set()
        if saved["background"] is not None:
            attempt("background", scene.SetBackgroundColor, *saved["background"])
        if saved["current"] is not None:
            attempt("current camera", scene.SetCurrentCamera, saved["current"])
        attempt("redraw", scene.DrawAll)
        for text in failures:
            self.say("could not put back the " + text)
        if saved["background"] is None:
            self.say("this Poser cannot tell its background colour; set it again by hand")

    def _restore_camera(self, first, attempt):
        scene = self.scene
        parms = self.camera.parms
        touched = self.touched - self.recorded
        if self.keys is not None:
            # Our keys off where Poser had none, then Poser's own keys back wherever
            # a dial no longer reads them (that also covers a Poser that keeps one
            # value for all frames instead of keying).  Recorded frames keep ours.
            for frame in sorted(touched):
                for dial, parm in parms.items():
                    if frame not in self.keys[dial]:
                        attempt("camera key at frame %d" % frame, parm.DeleteKeyFrame, frame)
            frames = sorted(set(f for keys in self.keys.values() for f in keys) - self.recorded)
            for frame in frames:
                attempt("frame", scene.SetFrame, frame)
                wrong = dict((dial, keys[frame]) for dial, keys in self.keys.items()
                             if frame in keys and parms[dial].Value() != keys[frame])
                if wrong:
                    attempt("camera dials at frame %d" % frame, self.camera.set, wrong)
            return
        # The first frame last: where Poser keeps one value for all frames, that is
        # the one left.
        last = [] if first in self.recorded else [first]
        for frame in sorted(touched - set([first])) + last:
            attempt("frame", scene.SetFrame, frame)
            attempt("camera dials at frame %d" % frame, self.camera.set, self.originals[frame])

    def _close_sockets(self):
        for s in self.sockets():
            try:
                s.close()
            except socket.error:
                pass
        self.listener = self.conn = None


# ---- keeping Poser alive while the session runs -----------------------------------

def managed_window(api):
    """Poser's own wx window, or None where there is none (before Poser 9)."""
    try:
        import wx  # noqa: F401
        return api.WxAuiManager().GetManagedWindow()
    except Exception:
        return None


def run_on_timer(session, window, api):
    """Poll from a timer of Poser's window and return at once: Poser's own event loop
    runs the session."""
    import wx
    timer = wx.Timer(window)

    def tick(event):
        if not session.step():
            timer.Stop()
            window.Unbind(wx.EVT_TIMER, handler=tick, source=timer)
            if session.error:
                tell_user(api, session.error)

    window.Bind(wx.EVT_TIMER, tick, timer)
    session.timer = timer       # the session keeps the timer alive
    timer.Start(session.settings.poll_ms)


def run_in_loop(session):
    """Wait on the sockets here, letting Poser handle its events between waits."""
    pump = getattr(session.scene, "ProcessSomeEvents", None)
    while session.step():
        ready = session.sockets()
        if ready:
            select.select(ready, [], [], session.wait_time())
        else:
            time.sleep(session.wait_time())
        if pump is not None:
            pump(1)


# ---- takes ------------------------------------------------------------------------

TAKE_HEADER = """# Quorvel take, recorded %(when)s
# camera = %(camera)s
# unit = %(unit)s
# fov = %(fov)s
# film_width = %(film_width)s
# smoothing = %(smoothing)s
# smoothing_cutoff = %(cutoff)s
# smoothing_beta = %(beta)s
# lens_centre = %(lens_centre)s
# One line per cam line: the frame it was shown at, the seconds since the session
# began, and the line's six values (x, z, -y and the angles a, b, c); the values
# 0 -30 -0 0 -45 0 mean the marker was not seen.
"""


def read_take(path):
    """(settings from the header, [(frame, seconds, six values)]) of a take file."""
    header, lines = {}, []
    with open(path) as f:
        for number, raw in enumerate(f, 1):
            text = raw.strip()
            if text.startswith("#"):
                name, sep, value = text[1:].partition("=")
                if sep:
                    header[name.strip()] = value.strip()
                continue
            if not text:
                continue
            fields = text.split()
            try:
                if len(fields) != 8:
                    raise ValueError
                frame, t = int(fields[0]), float(fields[1])
                values = tuple(float(v) for v in fields[2:])
                if not all(_finite(v) for v in values + (t,)):
                    raise ValueError
            except ValueError:
                raise SettingsError("%s line %d: expected a frame, the seconds and six"
                                    " values, not %r" % (path, number, text[:80]))
            lines.append((frame, t, values))
    return header, lines


def apply_take(path, camera="Aux Camera", api=None, smoothing=None, frame_offset=0):
    r"""Keys a take onto a camera of the current scene, without the tool: every frame
    of the take where the marker was seen gets a key of the camera's dials with the
    pose of its last sighting, exactly as the session that recorded it keyed its own
    camera.  The unit, focal length and smoothing come from the take; smoothing=True
    or False overrides it, and frame_offset moves the take along the timeline.
    Other frames and the current frame stay as they are.  Returns the frames keyed.

    From Poser's Python shell:

        import runpy
        q = runpy.run_path(r"C:\Quorvel\Quorvel.py", run_name="quorvel_library")
        q["apply_take"](r"C:\Quorvel\take-20270102-213000.txt", camera="Aux Camera")
    """
    api = api or poser
    header, lines = read_take(path)
    raw = dict(SETTINGS)
    for name in ("unit", "fov", "film_width", "smoothing", "smoothing_cutoff",
                 "smoothing_beta"):
        if name in header:
            raw[name] = header[name]
    if smoothing is not None:
        raw["smoothing"] = "on" if smoothing else "off"
    raw["camera"] = camera
    settings = Settings(raw, script_folder())
    scene = api.Scene()
    target = PoserCamera(api, scene, camera)
    lens_centre = None
    centre = header.get("lens_centre", "off").split()
    if len(centre) == 2:
        try:
            lens_centre = (float(centre[0]), float(centre[1]))
        except ValueError:
            raise SettingsError("%s: lens_centre %r is not two numbers" % (path, header["lens_centre"]))
    follower = PoseFollower(settings.unit_mm, target.orbiting, settings.smoother(),
                            settings.focal, lens_centre)
    last = max(0, scene.NumFrames() - 1)
    poses = {}
    for frame, t, values in lines:
        try:
            dials = follower.follow(values, t)
        except NotAPose:
            continue
        frame += frame_offset
        if dials is not None and 0 <= frame <= last:
            poses[frame] = dials
    here = scene.Frame()
    for frame in sorted(poses):
        scene.SetFrame(frame)
        target.set(poses[frame])
        target.key(frame, poses[frame])
    scene.SetFrame(here)
    scene.DrawAll()
    return sorted(poses)


# ---- the entry point --------------------------------------------------------------

# The running session lives in a module of its own, so running the script again
# finds it even though Poser gives every run fresh globals.
_STATE_MODULE = "_quorvel_session"


def _state():
    module = sys.modules.get(_STATE_MODULE)
    if module is None:
        module = type(sys)(_STATE_MODULE)
        module.session = None
        sys.modules[_STATE_MODULE] = module
    return module


def tell_user(api, text):
    print("Quorvel: " + text)
    box = getattr(getattr(api, "DialogSimple", None), "MessageBox", None)
    if box is not None:
        try:
            box("Quorvel: " + text)
        except Exception:
            pass


def main(api=None):
    api = api or poser
    if api is None:
        print("Quorvel.py runs inside Poser: open it from Poser's script menu.")
        return None
    state = _state()
    running = state.session
    if running is not None and not running.finished:
        running.stop("stopped from Poser (the script was run again)")
        return None
    try:
        settings = load_settings()
        window = None if settings.events == "loop" else managed_window(api)
        if window is None and settings.events == "timer":
            raise SettingsError("events = timer needs the wx window of Poser 9 or later;"
                                " set events = auto or loop")
        session = Session(settings, api)
        session.start()
    except (SettingsError, SessionError) as e:
        # args[0], not str(e): Python 2's str() fails on a message with a non-ASCII name.
        tell_user(api, e.args[0] if e.args else repr(e))
        return None
    state.session = session
    if window is not None:
        run_on_timer(session, window, api)
    else:
        run_in_loop(session)
        if session.error:
            tell_user(api, session.error)
    return session


# Poser may run a script under any module name; loaded under one of these names it
# only offers its functions (apply_take, for one), as the tests load it too.
LIBRARY_NAMES = ("quorvel_library", "quorvel_script_under_test")
if __name__ not in LIBRARY_NAMES:
    main()
