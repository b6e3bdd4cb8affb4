"""The AR picture of a demo run: Poser's view over the camera video, and how well the
two line up on the screen.

For each redraw of Poser's view this holds where Poser drew the marker's four corners
on the screen against where the video showed them at that moment: the true corners
of the frame on show (truth log), through the camera's real lens (the calibration,
distortion included, scaled to the camera's size as the tool scales it), then through
the video's place and stretch over the document window (the frame is stretched over
the whole area, nearest pixel).  That total is split into

  tracking: Poser's corners against the true corners of the frame the pose was
            computed from (the frame the cam line is held against), and
  lag:      those corners against the ones of the frame on show: the video is newer
            than the pose.

Where the document window and the video stand comes from the scenario: the window
where its moves put it, the video where the window was at start-up and at each Fit
View click, timed from the tool's start.
"""

from __future__ import annotations

import bisect
import dataclasses
import math
import os
import struct
import sys
from typing import Dict, List, Optional, Sequence, Tuple

import poser_view
from pose_truth import FrameIndex, TruthFrame, percentile

HERE = os.path.dirname(os.path.abspath(__file__))

FIT_VIEW = 104      # the dialog's Fit View button


# ---- Poser for the plain demo --------------------------------------------------------

class PeerPoser:
    """The plain demo's Poser: at every cam line the stand-in peer redraws the view from
    the camera Quorvel.py would set (its default settings: the Dolly Camera, the
    focal length for 46.1 degrees across a 36 mm frame, the lens centre from the
    calibration), so the same scene follows the
    cam lines as it does under the real script, turned to the lens centre as the
    script turns it.  A line with the fixed pose leaves the camera where it was.  The
    stand-in hands a line on once it has answered it, so this redraw comes just after
    the answer where the script's comes just before: the tool's next frame is 100 ms
    away either way."""

    def __init__(self, view_file: str, key: int, calibration: str):
        sys.path.insert(0, HERE)
        import Quorvel
        self._q = Quorvel
        settings = Quorvel.Settings(dict(Quorvel.SETTINGS), HERE)
        self.focal, self.unit_mm = settings.focal, settings.unit_mm
        # Turned to the lens centre of the calibration the tool reads, as the script is.
        centre = Quorvel.read_lens_centre(calibration)
        self.turn = None if centre is None else Quorvel.lens_turn(centre)
        self.background = tuple(((key >> s) & 0xFF) / 255.0 for s in (16, 8, 0))
        self.view_file = view_file
        self.world = None
        self.draws: List[dict] = []

    def on_cam_line(self, values: Sequence[float], unix: float):
        if tuple(values) != self._q.NO_MARKER:
            position, rotation = self._q.camera_in_poser(values, self.unit_mm)
            if self.turn is not None:
                rotation = self._q._mul(rotation, self.turn)
            self.world = [[rotation[0][i], rotation[1][i], rotation[2][i], 0.0] for i in range(3)]
            self.world.append(list(position) + [1.0])
        if self.world is None:
            return
        poser_view.write_view(self.view_file, self.world, self.focal, poser_view.FRAME_WIDTH_MM,
                              self.background)
        self.draws.append({"t": unix, "world": [list(r) for r in self.world], "focal": self.focal,
                           "frame_width": poser_view.FRAME_WIDTH_MM})


# ---- the camera's lens -----------------------------------------------------------------

@dataclasses.dataclass
class Lens:
    """A camera parameter record scaled to a frame size, as the tool scales it."""
    width: int
    height: int
    mat: List[List[float]]
    dist: List[float]

    @classmethod
    def load(cls, path: str, width: int, height: int) -> "Lens":
        with open(path, "rb") as f:
            return cls.of_record(f.read(136), width, height)

    @classmethod
    def of_record(cls, rec: bytes, width: int, height: int) -> "Lens":
        """From the file's first 136-byte record: big-endian sizes, the 3 x 4 matrix and
        the four distortion factors."""
        if len(rec) < 136:
            raise ValueError("a camera parameter record has 136 bytes")
        xsize, ysize = struct.unpack(">ii", rec[:8])
        v = struct.unpack(">16d", rec[8:136])
        mat = [list(v[0:4]), list(v[4:8]), list(v[8:12])]
        dist = list(v[12:16])
        s = width / float(xsize)
        mat = [[m * s for m in mat[0]], [m * s for m in mat[1]], list(mat[2])]
        dist = [dist[0] * s, dist[1] * s, dist[2] / (s * s), dist[3]]
        return cls(width, height, mat, dist)

    def observe(self, conv, x_mm: float, y_mm: float) -> Tuple[float, float]:
        """A point of the marker's plane in the frame, in pixels (a pixel's centre at
        its whole coordinates, as the marker library counts)."""
        cam = [conv[r][0] * x_mm + conv[r][1] * y_mm + conv[r][3] for r in range(3)]
        ideal = [sum(self.mat[r][k] * cam[k] for k in range(3)) + self.mat[r][3] for r in range(3)]
        ix, iy = ideal[0] / ideal[2], ideal[1] / ideal[2]
        d0, d1, f, s = self.dist
        x, y = (ix - d0) * s, (iy - d1) * s
        d = 1.0 - f / 1e8 * (x * x + y * y)
        return x * d + d0, y * d + d1


# ---- where the windows stand -----------------------------------------------------------

def _find_view_window(windows):
    for w in windows:
        if "view" in (w.get("paint") or {}):
            return w
        found = _find_view_window(w.get("children", []))
        if found is not None:
            return found
    return None


def _path_to(windows, target, trail=()):
    for w in windows:
        here = trail + (w,)
        if w is target:
            return here
        found = _path_to(w.get("children", []), target, here)
        if found:
            return found
    return None


@dataclasses.dataclass
class Placement:
    """The document window's rectangle and the video's, from one moment on."""
    since_s: float          # since the tool's start
    window: Tuple[int, int, int, int]
    video: Tuple[int, int, int, int]


def placements(scenario: dict) -> List[Placement]:
    """How the document window and the video moved over the run.  A move of the
    window or of one of its ancestors carries it along by the move's offset; Fit View
    puts the video where the window is."""
    view = _find_view_window(scenario.get("desktop", []))
    if view is None:
        return []
    ancestors = {w.get("id"): w for w in (_path_to(scenario["desktop"], view) or ())
                 if w.get("id") is not None}
    rect = tuple(view["rect"])
    out = [Placement(0.0, rect, rect)]
    current = {k: tuple(w["rect"]) for k, w in ancestors.items()}
    for a in sorted(scenario.get("actions", []), key=lambda a: a["at_ms"]):
        at = a["at_ms"] / 1000.0
        last = out[-1]
        if "move" in a and a["move"] in current:
            old, new = current[a["move"]], tuple(a["rect"])
            current[a["move"]] = new
            if a["move"] == view.get("id"):
                window = new
            else:
                dx, dy = new[0] - old[0], new[1] - old[1]
                window = (last.window[0] + dx, last.window[1] + dy,
                          last.window[2] + dx, last.window[3] + dy)
            out.append(Placement(at, window, last.video))
        elif a.get("command") == FIT_VIEW:
            out.append(Placement(at, last.window, last.window))
    return out


def placement_at(places: Sequence[Placement], seconds: float) -> Optional[Placement]:
    now = None
    for p in places:
        if p.since_s <= seconds:
            now = p
    return now


# ---- registration ------------------------------------------------------------------------

@dataclasses.dataclass
class Redraw:
    unix: float
    camera: Optional[int]
    state: str                          # "rest", "moving", "before Fit View"
    drawn: List[Tuple[float, float]]    # Poser's corners on the screen
    shown: List[Tuple[float, float]]    # the video's, for the frame on show
    posed: List[Tuple[float, float]]    # the video's, for the frame the pose came from
    total_px: float
    tracking_px: float
    lag_px: float


def _mean_distance(p, q) -> float:
    return sum(math.hypot(a[0] - b[0], a[1] - b[1]) for a, b in zip(p, q)) / len(p)


def _on_screen(lens: Lens, conv, video, corners) -> List[Tuple[float, float]]:
    vw, vh = video[2] - video[0], video[3] - video[1]
    out = []
    for x, y in corners:
        u, v = lens.observe(conv, x, y)
        # Screen pixel X shows frame pixel floor(X * width / vw): frame pixel u spans
        # screen X from u * vw / width to (u + 1) * vw / width.
        out.append((video[0] + (u + 0.5) * vw / lens.width, video[1] + (v + 0.5) * vh / lens.height))
    return out


def drawn_corners(draw: dict, window, corners_mm) -> Optional[List[Tuple[float, float]]]:
    w, h = window[2] - window[0], window[3] - window[1]
    out = []
    for x, y in corners_mm:
        p = poser_view.project(draw["world"], draw["focal"], draw["frame_width"], w, h,
                               poser_view.marker_point(x, y))
        if p is None:
            return None
        out.append((window[0] + p[0], window[1] + p[1]))
    return out


def registration(draws: Sequence[dict], cam_lines, truth: Dict[int, List[TruthFrame]],
                 lenses: Dict[int, Lens], places: Sequence[Placement], origin_unix: float,
                 marker_width: float, video: str = "latest") -> List[Redraw]:
    """Every redraw from a tracked pose whose frames showed the whole marker.

    video is the tool's [DISPLAY] video.  latest: the key shows each camera frame as it
    comes, so the frames on show are the camera's, the latest before the redraw and
    every one after it until the next.  tracked: the key shows the frame of each cam
    line once the line is answered (the answer goes out before Poser's redraw), so the
    frames on show are those of the cam lines received by then and until the next
    redraw.  That is a model of the tool's timing, not a reading of the popup: the few
    milliseconds between the answer and the picture are not in it."""
    index = FrameIndex(truth)
    frames = {(cam, f.index): f for cam, fs in truth.items() for f in fs}
    corners = poser_view.marker_corners(marker_width)
    lines = sorted((l for l in cam_lines if l.seen and l.camera is not None),
                   key=lambda l: l.received.unix)
    times = [l.received.unix for l in lines]
    by_camera = {cam: sorted(fs, key=lambda f: f.unix) for cam, fs in truth.items()}
    out = []
    ends = [d["t"] for d in draws[1:]] + [draws[-1]["t"] + 0.1 if draws else 0.0]
    for d, until in zip(draws, ends):
        # The pose drawn is the one of the latest cam line received by then.
        i = bisect.bisect_right(times, d["t"] + 0.002) - 1
        shown = index.latest_before(d["t"])
        place = placement_at(places, d["t"] - origin_unix)
        if i < 0 or shown is None or place is None or d["world"] is None:
            continue
        line = lines[i]
        posed = frames.get((line.camera, line.frame_index))
        lens = lenses.get(shown.camera)
        if posed is None or lens is None or shown.camera != line.camera:
            continue
        if not (posed.visible and shown.frame.visible) or d["t"] - line.received.unix > 0.5:
            continue
        drawn = drawn_corners(d, place.window, corners)
        if drawn is None:
            continue
        on_show = _on_screen(lens, shown.frame.conv, place.video, corners)
        from_pose = _on_screen(lens, posed.conv, place.video, corners)
        # The view stays up until the next redraw while the video goes on: every frame
        # shown meanwhile counts.
        if video == "tracked":
            on_show = from_pose
            # A line the next redraw draws is shown with it, not before it.
            j = bisect.bisect_right(times, until + 0.002) - 1
            later_frames = [frames.get((l.camera, l.frame_index)) for l in lines[i + 1:j]
                            if l.camera == line.camera]
        else:
            later_frames = [f for f in by_camera[shown.camera] if d["t"] < f.unix < until]
        later = [_on_screen(lens, f.conv, place.video, corners) for f in later_frames
                 if f is not None and f.visible]
        shows = [on_show] + later
        earlier = index.latest_before(shown.frame.unix - 0.1)
        moving = True
        if earlier is not None and earlier.camera == shown.camera and earlier.frame.visible:
            moving = _mean_distance(_on_screen(lens, earlier.frame.conv, place.video, corners),
                                    on_show) > 0.5
        state = "moving" if moving else "rest"
        if place.window != place.video:
            state = "before Fit View"
        out.append(Redraw(d["t"], shown.camera, state, drawn, on_show, from_pose,
                          sum(_mean_distance(drawn, c) for c in shows) / len(shows),
                          _mean_distance(drawn, from_pose),
                          sum(_mean_distance(from_pose, c) for c in shows) / len(shows)))
    return out


def _n(v, width=6):
    return f"{'-':>{width}}" if math.isnan(v) else f"{v:>{width}.2f}"


def registration_text(redraws: Sequence[Redraw], labels: Dict[int, str],
                      video: str = "latest") -> List[str]:
    out = ["registration on the screen: Poser's marker corners against the video's, px"
           + (" (video=tracked)" if video == "tracked" else "")]
    # 80 columns at most, as the pose table above.
    out.append(f"  {'camera':<9} {'state':<15} {'redraws':>7}  {'total':>13}"
               f"  {'tracking':>13}  {'lag':>13}")
    out.append(f"  {'':<9} {'':<15} {'':>7}  {'median':>6} {'p90':>6}"
               f"  {'median':>6} {'p90':>6}  {'median':>6} {'p90':>6}")
    groups: Dict[Tuple, List[Redraw]] = {}
    order = {"rest": 0, "moving": 1, "before Fit View": 2}
    for r in redraws:
        groups.setdefault((r.camera, r.state), []).append(r)
    for (cam, state), rs in sorted(groups.items(), key=lambda kv: (kv[0][0], order[kv[0][1]])):
        cols = []
        for what in ("total_px", "tracking_px", "lag_px"):
            v = [getattr(r, what) for r in rs]
            cols.append(f"{_n(percentile(v, 50))} {_n(percentile(v, 90))}")
        out.append(f"  {labels.get(cam, str(cam)):<9} {state:<15} {len(rs):>7}  "
                   + "  ".join(cols))
    if not redraws:
        out.append("  no redraw from a tracked pose with the whole marker in view")
    out.append("")
    out.append("  Per redraw, the mean distance of the four corners: total, Poser's against")
    out.append("  the frames on show until the next redraw; tracking, against the frame the")
    out.append("  pose came from; lag, that frame's against the ones on show. At rest: the")
    out.append("  true corners moved at most 0.5 px in the 0.1 s before the redraw. Window")
    out.append("  and video places from the scenario's moves and Fit View clicks.")
    return out


def measure(draws, summary, truth, scenario: dict, origin_unix: float,
            calibration: bytes, video: str = "latest") -> List[Redraw]:
    """The registration of a run's redraws, with the lenses of its cameras: the
    calibration the tool read (its record), scaled to each camera."""
    lenses = {cam: Lens.of_record(calibration, info.width, info.height)
              for cam, info in summary.cameras.items()}
    width = 80.0
    view = _find_view_window(scenario.get("desktop", []))
    if view is not None:
        width = float(view["paint"]["view"].get("marker_width", width))
    return registration(draws, summary.cam_lines, truth, lenses, placements(scenario),
                        origin_unix, width, video)
