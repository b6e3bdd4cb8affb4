"""A stand-in for Poser's `poser` module, for running Quorvel.py without Poser.

It offers what the script may call and what Poser is known to have: the scene, actors
by name, parameters by name and by channel code, frames from 0, the background colour
as three floats from 0 to 1, DrawAll, ProcessSomeEvents, modal message boxes, and
(when the host hands one in) the wx window Poser manages.  Cameras compute their world
matrix from their dials in the order Poser applies a camera's channels:

    Dolly Camera (a "real" camera):   T(dollyX, dollyY, dollyZ) . Ry(yaw) . Rx(pitch) . Rz(roll)
    Main and Aux (orbiting cameras):  Ry(yOrbit) . Rx(xOrbit) . Rz(zOrbit) . T(dolly)

with column vectors and right-handed angles in degrees; WorldMatrix() gives it as
Poser does, four rows with the translation in the fourth, for row vectors.  A redraw
views the scene as Poser does: the focal length refers to a 36 mm frame across the
view's width (companion/poser_view.py).

Dials are keyed as Poser keys them: with keying on, SetValue writes a key at the current
frame and leaves the other keys alone; between keys the value is interpolated (linearly
here; Poser uses splines, which is why the script must put keys back rather than values).
The key methods NextKeyFrame, PrevKeyFrame, AddKeyFrame and DeleteKeyFrame follow the
PoserPython manual as we remember it (frames after and before the current one, or
None); a host can hide them, for a Poser that lacks them.  A "user" can drag the time
slider: configure(user_frames=...) moves the frame after a given redraw.

Everything a test wants to know afterwards is recorded: every redraw with the current
camera's world matrix, its focal length and Poser's frame width, the frame and the time; the colours, the frames set, the
message boxes; and any call made from a thread other than the one that configured the
module, which Poser forbids.
"""

import math
import os
import sys
import threading
import time

# The view file's format and Poser's frame rule, shared with the demo's machine.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "companion"))
import poser_view  # noqa: E402

kParmCodeXROT, kParmCodeYROT, kParmCodeZROT = 0, 1, 2
kParmCodeXTRAN, kParmCodeYTRAN, kParmCodeZTRAN = 5, 6, 7
kParmCodeASCALE = 8
kParmCodeFOCAL = 20
kParmCodeFOCUSDISTANCE = 21
kParmCodeHITHER, kParmCodeYON = 22, 23


class error(Exception):
    pass


class _Record(object):
    def __init__(self):
        self.events = []
        self.wrong_thread = []
        self.owner = threading.current_thread().ident

    def check(self, kind):
        if threading.current_thread().ident != self.owner:
            self.wrong_thread.append(kind)

    def note(self, kind, **fields):
        self.check(kind)
        fields["kind"] = kind
        fields["t"] = time.time()
        self.events.append(fields)


_record = _Record()
_scene = None
_window = None
_view_file = None    # where each redraw's camera goes for the simulated document window


def _rot_x(t):
    c, s = math.cos(t), math.sin(t)
    return [[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]]


def _rot_y(t):
    c, s = math.cos(t), math.sin(t)
    return [[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]]


def _rot_z(t):
    c, s = math.cos(t), math.sin(t)
    return [[c, -s, 0, 0], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def _move(x, y, z):
    return [[1, 0, 0, x], [0, 1, 0, y], [0, 0, 1, z], [0, 0, 0, 1]]


def _mul(p, q):
    return [[sum(p[i][k] * q[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def _chain(*ms):
    out = ms[0]
    for m in ms[1:]:
        out = _mul(out, m)
    return out


class ParmType(object):
    def __init__(self, actor, name, internal, code, value, low=-100000.0, high=100000.0):
        self._actor = actor
        self._name = name
        self._internal = internal
        self._code = code
        self._low, self._high = low, high
        self._keys = {0: float(value)}   # frame -> value; one key means a constant

    def Name(self):
        return self._name

    def InternalName(self):
        return self._internal

    def TypeCode(self):
        return self._code

    def MinValue(self):
        return self._low

    def MaxValue(self):
        return self._high

    def Actor(self):
        return self._actor

    def Value(self):
        _record.check("Value")
        return self.value_at(_scene._frame)

    def SetValue(self, value):
        value = float(value)
        if value != value or abs(value) == float("inf"):
            raise error("SetValue: %r is not a number" % (value,))
        _record.note("set", actor=self._actor.Name(), parm=self._name, value=value,
                     frame=_scene._frame)
        if _scene.keyframes:
            # Poser records a key where a dial changes at a frame.
            self._keys[_scene._frame] = value
        else:
            self._keys = {0: value}

    def value_at(self, frame):
        """Linear between keys, constant before the first and after the last."""
        frames = sorted(self._keys)
        if frame <= frames[0]:
            return self._keys[frames[0]]
        if frame >= frames[-1]:
            return self._keys[frames[-1]]
        for a, b in zip(frames, frames[1:]):
            if a <= frame <= b:
                u = (frame - a) / float(b - a)
                return self._keys[a] + u * (self._keys[b] - self._keys[a])

    def set_keys(self, keys):
        self._keys = dict((int(f), float(v)) for f, v in keys.items())

    def keys(self):
        return sorted(self._keys.items())

    # -- Poser's key methods (hidden where the host says this Poser lacks them) --

    def _key_method(self, method):
        if not _scene.key_api:
            raise AttributeError(method.__name__)
        return method

    @property
    def NextKeyFrame(self):
        return self._key_method(self._next_key)

    @property
    def PrevKeyFrame(self):
        return self._key_method(self._prev_key)

    @property
    def AddKeyFrame(self):
        return self._key_method(self._add_key)

    @property
    def DeleteKeyFrame(self):
        return self._key_method(self._delete_key)

    def _next_key(self):
        _record.check("NextKeyFrame")
        later = [f for f in self._keys if f > _scene._frame]
        return min(later) if later else None

    def _prev_key(self):
        _record.check("PrevKeyFrame")
        earlier = [f for f in self._keys if f < _scene._frame]
        return max(earlier) if earlier else None

    def _add_key(self, frame=None):
        frame = _scene._frame if frame is None else int(frame)
        _record.note("add_key", actor=self._actor.Name(), parm=self._name, frame=frame)
        self._keys[frame] = self.value_at(frame)

    def _delete_key(self, frame=None):
        frame = _scene._frame if frame is None else int(frame)
        _record.note("delete_key", actor=self._actor.Name(), parm=self._name, frame=frame)
        if frame in self._keys and len(self._keys) > 1:
            del self._keys[frame]


class ActorType(object):
    def __init__(self, name, internal, model=None):
        self._name = name
        self._internal = internal
        self._model = model      # "real", "orbit", "figure" (a camera on a figure), None
        self._parms = []

    def add(self, name, internal, code, value, **limits):
        self._parms.append(ParmType(self, name, internal, code, value, **limits))
        return self

    def Name(self):
        return self._name

    def InternalName(self):
        return self._internal

    def IsCamera(self):
        return self._model is not None

    def Parameters(self):
        return list(self._parms)

    def ParameterByCode(self, code):
        """The first parameter of that channel type, as in Poser."""
        for p in self._parms:
            if p.TypeCode() == code:
                return p
        return None

    def Parameter(self, name):
        for p in self._parms:
            if name in (p.Name(), p.InternalName()):
                return p
        return None

    def _dial(self, code):
        p = self.ParameterByCode(code)
        return p.value_at(_scene._frame) if p is not None else 0.0

    def world(self):
        """4 x 4, column vectors."""
        r = math.radians
        turn = _chain(_rot_y(r(self._dial(kParmCodeYROT))), _rot_x(r(self._dial(kParmCodeXROT))),
                      _rot_z(r(self._dial(kParmCodeZROT))))
        move = _move(self._dial(kParmCodeXTRAN), self._dial(kParmCodeYTRAN),
                     self._dial(kParmCodeZTRAN))
        if self._model == "orbit":
            return _mul(turn, move)
        return _mul(move, turn)

    def WorldMatrix(self):
        m = self.world()
        return tuple(tuple(m[j][i] for j in range(4)) for i in range(4))


def _camera(name, internal, model, focal, dolly, angles=(0.0, 0.0, 0.0), offsets=False):
    a = ActorType(name, internal, model)
    a.add("Focal", "focal", kParmCodeFOCAL, focal, low=1.0)
    a.add("Focus Distance", "focusDistance", kParmCodeFOCUSDISTANCE, 5.0)
    orbit = model == "orbit"
    turns = [("zOrbit" if orbit else "roll", "roll", kParmCodeZROT, angles[2]),
             ("xOrbit" if orbit else "pitch", "pitch", kParmCodeXROT, angles[0]),
             ("yOrbit" if orbit else "yaw", "yaw", kParmCodeYROT, angles[1])]
    moves = [("DollyZ", "dollyZ", kParmCodeZTRAN, dolly[2]),
             ("DollyY", "dollyY", kParmCodeYTRAN, dolly[1]),
             ("DollyX", "dollyX", kParmCodeXTRAN, dolly[0])]
    # The channels in the order Poser's scene files list them for each kind.
    for spec in (turns + moves if model == "real" else moves + turns):
        a.add(*spec)
    if offsets:
        for n, code in (("zOffset", kParmCodeZTRAN), ("yOffset", kParmCodeYTRAN),
                        ("xOffset", kParmCodeXTRAN)):
            a.add(n, n, code, 0.0)
    a.add("Scale", "scale", kParmCodeASCALE, 1.0, low=0.001)
    return a


class SceneType(object):
    def __init__(self, frames, frame, background, keyframes, background_getter,
                 key_api=True, user_frames=()):
        self._frames = frames
        self._frame = frame
        self.key_api = key_api
        # (after this many redraws, the frame the user drags the slider to)
        self._user_frames = sorted(user_frames)
        self._background = tuple(background)
        self.keyframes = keyframes
        self._getter = background_getter
        self._actors = [
            _camera("Main Camera", "MAIN_CAMERA", "orbit", 55.0, (0.0, 0.375, 1.32)),
            _camera("Aux Camera", "AUX_CAMERA", "orbit", 55.0, (0.0, 0.5, 2.0)),
            _camera("Dolly Camera", "STD_CAMERA", "real", 35.0, (0.1, 0.6, 2.5), (-5.0, 10.0, 0.0)),
            _camera("Posing Camera", "POSE_CAMERA", "figure", 55.0, (0.0, 0.5, 1.5), offsets=True),
            ActorType("Figure 1", "Figure 1").add("yRotate", "yrot", kParmCodeYROT, 0.0),
        ]
        self._current = self._actors[0]
        self.draws = 0
        self.pumps = 0

    # -- actors and cameras --

    def Actor(self, name):
        _record.note("actor", name=name)
        for a in self._actors:
            if a.Name() == name:
                return a
        raise error("no actor named %s" % name)

    def Actors(self):
        return list(self._actors)

    def Cameras(self):
        return [a for a in self._actors if a.IsCamera()]

    def CurrentCamera(self):
        return self._current

    def SetCurrentCamera(self, camera):
        if not isinstance(camera, ActorType) or not camera.IsCamera():
            raise error("SetCurrentCamera: not a camera")
        _record.note("current_camera", name=camera.Name())
        self._current = camera

    # -- frames --

    def NumFrames(self):
        return self._frames

    def Frame(self):
        return self._frame

    def SetFrame(self, frame):
        if int(frame) != frame or not 0 <= frame < self._frames:
            raise error("SetFrame: %r is not a frame of 0 to %d" % (frame, self._frames - 1))
        _record.note("frame", frame=int(frame))
        self._frame = int(frame)

    # -- drawing --

    def DrawAll(self):
        self.draws += 1
        cam = self._current
        world = cam.WorldMatrix()
        focal = cam.ParameterByCode(kParmCodeFOCAL).value_at(self._frame)
        if _view_file is not None:
            poser_view.write_view(_view_file, world, focal, poser_view.FRAME_WIDTH_MM,
                                  self._background)
        _record.note("draw", frame=self._frame, camera=cam.Name(), world=world, focal=focal,
                     frame_width=poser_view.FRAME_WIDTH_MM, background=self._background)
        # The user's drag lands right after the redraw it waits for, so a test knows
        # exactly which line is the first at the new frame.
        while self._user_frames and self.draws >= self._user_frames[0][0]:
            _, frame = self._user_frames.pop(0)
            _record.note("user_frame", frame=frame)
            self._frame = frame

    Draw = DrawAll

    def SetBackgroundColor(self, r, g, b):
        rgb = tuple(float(v) for v in (r, g, b))
        if not all(0.0 <= v <= 1.0 for v in rgb):
            raise error("SetBackgroundColor: %r is not three values from 0 to 1" % (rgb,))
        _record.note("background", rgb=rgb)
        self._background = rgb

    @property
    def BackgroundColor(self):
        if not self._getter:
            raise AttributeError("BackgroundColor")
        return lambda: self._background

    def ProcessSomeEvents(self, count=1):
        _record.note("pump")
        self.pumps += 1
        app = _wx_app()
        if app is not None:
            app.Yield(True)

    # -- what a test looks at --

    def snapshot(self):
        """Everything the script must leave as it found it."""
        cams = {}
        for a in self.Cameras():
            cams[a.Name()] = dict((p.InternalName(), [p.value_at(f) for f in range(self._frames)])
                                  for p in a.Parameters())
            cams[a.Name()]["keys"] = dict((p.InternalName(), [list(k) for k in p.keys()])
                                          for p in a.Parameters())
        return {"frame": self._frame, "background": list(self._background),
                "current": self._current.Name(), "cameras": cams}


def _wx_app():
    if _window is None:
        return None
    import wx
    return wx.GetApp()


class _AuiManager(object):
    def GetManagedWindow(self):
        return _window


class DialogSimple(object):
    @staticmethod
    def MessageBox(text):
        _record.note("message", text=text)


def configure(frames=30, frame=0, background=(0.35, 0.35, 0.4), keyframes=False,
              background_getter=True, window=None, key_api=True, user_frames=(), view_file=None):
    """A fresh scene; window is the wx window that WxAuiManager() manages, or None for
    a Poser without one; user_frames, (redraws, frame) pairs, are the user's drags of
    the time slider; view_file, if given, gets the camera of every redraw (the format
    of companion/poser_view.py)."""
    global _scene, _window, _record, _view_file
    _record = _Record()
    _view_file = view_file
    _scene = SceneType(frames, frame, background, keyframes, background_getter, key_api,
                       user_frames)
    _window = window
    g = globals()
    if window is not None:
        g["WxAuiManager"] = _AuiManager
    else:
        g.pop("WxAuiManager", None)
    return _scene


def record():
    return _record


def Scene():
    return _scene


def Version():
    return "12.0"


def AppLocation():
    return "C:\\Program Files\\Poser Software\\Poser 12\\Poser.exe"


configure()
