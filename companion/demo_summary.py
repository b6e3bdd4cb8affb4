"""The numbers after a demo run: what the tool sent, how fast, how often it saw the
marker, and how close its poses were to what the virtual cameras really showed.

Everything here works on recorded data (the lines with their Unix receive times and
the cameras' truth logs), so a run can be summed up again from its saved transcript:

    python3 companion/demo_summary.py build/demo/demo-transcript.json
"""

from __future__ import annotations

import argparse
import dataclasses
import json
import math
import sys
from typing import Dict, List, Optional, Sequence

import pose_truth
import steadiness
from pose_truth import FrameIndex, PoseError, TruthFrame, percentile  # noqa: F401 (tests use it from here)


@dataclasses.dataclass
class Received:
    text: str           # without its line end
    at: float           # seconds since the tool was started
    unix: float


@dataclasses.dataclass
class CameraInfo:
    name: str
    width: int
    height: int


@dataclasses.dataclass
class CamLine:
    """One cam line and what it is held against."""
    received: Received
    values: tuple
    seen: bool
    camera: Optional[int] = None        # from the matched frame; None: no frame before it
    frame_index: Optional[int] = None
    frame_unix: Optional[float] = None
    truth_visible: Optional[bool] = None
    true_position: Optional[tuple] = None
    position_error_mm: Optional[float] = None
    angle_error_deg: Optional[float] = None

    @property
    def compared(self) -> bool:
        return self.position_error_mm is not None


def analyse(lines: Sequence[Received], truth: Dict[int, List[TruthFrame]]) -> List[CamLine]:
    """Every cam line, matched to the latest frame rendered before it arrived.  A line is
    compared with its frame when the tool saw the marker and the frame showed all of it."""
    index = FrameIndex(truth)
    out = []
    for r in lines:
        values = pose_truth.parse_cam_line(r.text)
        if values is None:
            continue
        line = CamLine(r, values, not pose_truth.is_fixed_pose(values))
        match = index.latest_before(r.unix)
        if match is not None:
            f = match.frame
            line.camera, line.frame_index, line.frame_unix = match.camera, f.index, f.unix
            line.truth_visible = f.visible
            if f.visible:
                line.true_position = pose_truth.true_position_mm(f.conv)
            if line.seen and f.visible:
                err = pose_truth.pose_error(values, f)
                line.position_error_mm, line.angle_error_deg = err.position_mm, err.angle_deg
        out.append(line)
    return out


@dataclasses.dataclass
class ErrorStats:
    count: int
    position_median: float
    position_p90: float
    angle_median: float
    angle_p90: float

    @classmethod
    def of(cls, lines: Sequence[CamLine]) -> "ErrorStats":
        compared = [l for l in lines if l.compared]
        pos = [l.position_error_mm for l in compared]
        ang = [l.angle_error_deg for l in compared]
        return cls(len(compared), percentile(pos, 50), percentile(pos, 90),
                   percentile(ang, 50), percentile(ang, 90))


@dataclasses.dataclass
class Summary:
    exit_code: Optional[int]
    timed_out: bool
    duration_s: Optional[float]
    lines: int
    other_lines: List[str]              # the anim and quit lines, as they came
    cam_lines: List[CamLine]
    boxes: List[str]
    cameras: Dict[int, CameraInfo]
    # With Quorvel.py on the stand-in Poser: Poser's camera (its WorldMatrix) as it was
    # drawn for each cam line, in order; None for the plain demo.
    poser_worlds: Optional[list] = None
    truth: Optional[Dict[int, List[TruthFrame]]] = None
    # The room's light: per camera, the seconds of its run at which its scene's light
    # changes, and the Unix times at which its runs began (its frame 0, again after
    # each rebuild of the graph on it); None without light changes.
    light_steps: Optional[Dict[int, List[float]]] = None
    camera_started: Optional[Dict[int, List[float]]] = None
    # Poser's view over the video on the screen, if measured: what it was measured
    # from (the redraws, the tool's start, the calibration), and its text
    # (demo_ar.registration_text).
    registration: Optional[dict] = None
    registration_lines: Optional[List[str]] = None
    redraws: Optional[list] = None      # demo_ar.Redraw, one per measured redraw

    @property
    def seen(self) -> int:
        return sum(1 for l in self.cam_lines if l.seen)

    @property
    def seen_share(self) -> float:
        return self.seen / len(self.cam_lines) if self.cam_lines else math.nan

    @property
    def tracking_seconds(self) -> float:
        if len(self.cam_lines) < 2:
            return 0.0
        return self.cam_lines[-1].received.unix - self.cam_lines[0].received.unix

    @property
    def rate(self) -> float:
        """Cam lines per second between the first and the last."""
        t = self.tracking_seconds
        return (len(self.cam_lines) - 1) / t if t > 0 else math.nan

    def per_camera(self) -> Dict[Optional[int], List[CamLine]]:
        groups: Dict[Optional[int], List[CamLine]] = {}
        for l in self.cam_lines:
            groups.setdefault(l.camera, []).append(l)
        return dict(sorted(groups.items(), key=lambda kv: (kv[0] is None, kv[0] or 0)))

    def switch_unix(self) -> Optional[float]:
        """When the first line of a camera other than the first line's arrived."""
        first = next((l.camera for l in self.cam_lines if l.camera is not None), None)
        for l in self.cam_lines:
            if l.camera is not None and l.camera != first:
                return l.received.unix
        return None

    def text(self) -> str:
        out = []
        code = "none (killed after the time-out)" if self.timed_out else str(self.exit_code)
        dur = "" if self.duration_s is None else f" after {self.duration_s:.1f} s"
        out.append(f"tool exit code: {code}{dur}")
        out.append(f"lines received: {self.lines} ({len(self.cam_lines)} cam"
                   + "".join(f", {t!r}" for t in self.other_lines) + ")")
        if self.cam_lines:
            out.append(f"cam line rate:  {self.rate:.2f} lines/s over {self.tracking_seconds:.1f} s"
                       " (first to last cam line)")
            out.append(f"marker seen:    {self.seen} of {len(self.cam_lines)} cam lines"
                       f" ({100 * self.seen_share:.1f} %; the others carry the fixed pose)")
        out.append("boxes:          " + ("none" if not self.boxes else "; ".join(self.boxes)))
        out.append("")
        out.append("pose against the truth log, on lines with the marker seen and fully in view:")
        groups = self.per_camera()
        # The cameras' names on lines of their own, so the table fits 80 columns.
        for cam in groups:
            if cam is not None:
                out.append(f"  camera {self._camera_label(cam)}")
        header = f"  {'camera':<10} {'lines':>5} {'seen':>5} {'in view':>7} {'compared':>8}" \
                 f"   {'position mm':>17}   {'angle deg':>15}"
        out.append(header)
        out.append(f"  {'':<10} {'':>5} {'':>5} {'':>7} {'':>8}   {'median':>8} {'p90':>8}"
                   f"   {'median':>7} {'p90':>7}")
        rows = [(self._short_label(cam), lines) for cam, lines in groups.items()]
        if len(groups) > 1:
            rows.append(("all", self.cam_lines))
        for label, lines in rows:
            s = ErrorStats.of(lines)
            in_view = sum(1 for l in lines if l.truth_visible)
            seen = sum(1 for l in lines if l.seen)
            out.append(f"  {label:<10} {len(lines):>5} {seen:>5} {in_view:>7} {s.count:>8}"
                       f"   {_num(s.position_median, 8, 2)} {_num(s.position_p90, 8, 2)}"
                       f"   {_num(s.angle_median, 7, 2)} {_num(s.angle_p90, 7, 2)}")
        if None in groups:
            out.append("  none: no frame before the line")
        out.append("")
        out.append("  Each cam line is matched to the latest frame a camera rendered before the")
        out.append("  line arrived (Unix times of the truth log and of the stand-in's receipt).")
        out.append("  Position: distance between the camera centre from the line's fields")
        out.append("  (x, z, -y divided by the scale) and the one from the inverted true")
        out.append("  transform, in mm. Angle: the angle of the rotation between the one rebuilt")
        out.append("  from the line's three angles, Rz(a).Ry(b).Rz(c-a), and the true one.")
        if self.poser_worlds is not None:
            out.append("")
            out += self._poser_text()
            steady = steadiness.demo_section(self)
            if steady:
                out.append("")
                out += steady
        if self.light_steps:
            out.append("")
            out += self._light_text()
        if self.registration_lines:
            out.append("")
            out += self.registration_lines
        return "\n".join(out)

    def poser_errors(self) -> Dict[Optional[int], List[PoseError]]:
        """Poser's camera against the truth, per camera, on the lines compared above."""
        frames = {(cam, f.index): f for cam, fs in (self.truth or {}).items() for f in fs}
        groups: Dict[Optional[int], List[PoseError]] = {}
        for line, world in zip(self.cam_lines, self.poser_worlds or []):
            frame = frames.get((line.camera, line.frame_index))
            if world is None or not line.compared or frame is None:
                continue
            position, rotation = pose_truth.world_of_poser(world)
            groups.setdefault(line.camera, []).append(
                pose_truth.poser_error(position, rotation, frame))
        return groups

    def _poser_text(self) -> List[str]:
        out = ["Poser's camera (Quorvel.py on the stand-in poser module) against the truth:"]
        drawn = sum(1 for w in self.poser_worlds if w is not None)
        out.append(f"  {drawn} of {len(self.cam_lines)} cam lines redrew Poser's view")
        out.append(f"  {'camera':<28} {'compared':>8}   {'position mm':>17}   {'angle deg':>15}")
        out.append(f"  {'':<28} {'':>8}   {'median':>8} {'p90':>8}   {'median':>7} {'p90':>7}")
        groups = self.poser_errors()
        rows = [(self._camera_label(cam), errs) for cam, errs in sorted(
            groups.items(), key=lambda kv: (kv[0] is None, kv[0] or 0))]
        if len(groups) > 1:
            rows.append(("all", [e for errs in groups.values() for e in errs]))
        for label, errs in rows:
            pos = [e.position_mm for e in errs]
            ang = [e.angle_deg for e in errs]
            out.append(f"  {label:<28} {len(errs):>8}"
                       f"   {_num(percentile(pos, 50), 8, 2)} {_num(percentile(pos, 90), 8, 2)}"
                       f"   {_num(percentile(ang, 50), 7, 2)} {_num(percentile(ang, 90), 7, 2)}")
        out.append("")
        out.append("  Poser's camera as its WorldMatrix was at the redraw for each line, held")
        out.append("  against the same frame as the line: the marker at Poser's origin on the")
        out.append("  floor, its x, normal and -y along Poser's X, Y and Z, 1 PNU = 2621.28 mm.")
        return out

    def light_phases(self) -> Dict[int, List[tuple]]:
        """Per camera whose light changes: (from s, to s or None, lines, seen) for the
        stretch before its first change, between each change and the next, and after
        the last; a line falls where the frame it is held against was drawn."""
        out = {}
        for cam, steps in sorted((self.light_steps or {}).items()):
            runs = (self.camera_started or {}).get(cam) or []
            bounds = [0.0, *steps]
            rows = [[b, (bounds[i + 1] if i + 1 < len(bounds) else None), 0, 0] for i, b in enumerate(bounds)]
            for l in self.cam_lines:
                started = max((r for r in runs if l.frame_unix is not None and r <= l.frame_unix), default=None)
                if l.camera != cam or started is None:
                    continue
                t = l.frame_unix - started
                k = max(i for i, b in enumerate(bounds) if i == 0 or t >= b)
                rows[k][2] += 1
                rows[k][3] += int(l.seen)
            out[cam] = [tuple(r) for r in rows]
        return out

    def _light_text(self) -> List[str]:
        out = ["the room's light changing: cam lines that saw the marker, before, during and after"]
        for cam, rows in self.light_phases().items():
            out.append(f"  {self._camera_label(cam)}")
            for i, (start, end, lines, seen) in enumerate(rows):
                name = "before" if i == 0 else "after" if end is None else "during"
                span = f"{start:.1f} s to {end:.1f} s" if end is not None else f"from {start:.1f} s"
                share = f"{100.0 * seen / lines:5.1f} %" if lines else "    -"
                out.append(f"    {name:<7} {span:<18} {seen:>4} of {lines:>4} cam lines  {share}")
        out.append("")
        out.append("  Times are of the camera's run (its scene's light_steps), counted again from")
        out.append("  each new start of it; a line counts where the frame it is held against was drawn.")
        return out
    def _short_label(self, cam: Optional[int]) -> str:
        if cam is None:
            return "none"
        info = self.cameras.get(cam)
        return f"{cam}" if info is None else f"{cam} {info.width}x{info.height}"

    def _camera_label(self, cam: Optional[int]) -> str:
        if cam is None:
            return "no frame before the line"
        info = self.cameras.get(cam)
        if info is None:
            return f"{cam}"
        return f"{cam} {info.name} {info.width}x{info.height}"

    def to_json(self) -> dict:
        def stats(lines):
            s = ErrorStats.of(lines)
            return {k: (None if isinstance(v, float) and math.isnan(v) else v)
                    for k, v in dataclasses.asdict(s).items()}
        return {
            "exit_code": self.exit_code,
            "timed_out": self.timed_out,
            "duration_s": self.duration_s,
            "lines": self.lines,
            "cam_lines": len(self.cam_lines),
            "rate_per_s": None if math.isnan(self.rate) else self.rate,
            "seen": self.seen,
            "boxes": self.boxes,
            "cameras": {str(k): dataclasses.asdict(v) for k, v in self.cameras.items()},
            "errors": {("none" if k is None else str(k)): stats(v)
                       for k, v in self.per_camera().items()} | {"all": stats(self.cam_lines)},
            "poser_worlds": self.poser_worlds,
            "light_phases": {str(k): v for k, v in self.light_phases().items()},
        }


def _num(v: float, width: int, digits: int) -> str:
    return f"{'-':>{width}}" if math.isnan(v) else f"{v:>{width}.{digits}f}"


def summarise(received: Sequence[Received], truth: Dict[int, List[TruthFrame]],
              cameras: Dict[int, CameraInfo], exit_code: Optional[int], boxes: Sequence[str],
              duration_s: Optional[float] = None, timed_out: bool = False,
              light_steps: Optional[Dict[int, List[float]]] = None) -> Summary:
    cam_lines = analyse(received, truth)
    others = [r.text for r in received if pose_truth.parse_cam_line(r.text) is None]
    summary = Summary(exit_code, timed_out, duration_s, len(received), others, cam_lines,
                      list(boxes), dict(cameras))
    if light_steps:
        summary.light_steps = light_steps
        summary.camera_started = {cam: sorted(f.unix for f in frames if f.index == 0)
                                  for cam, frames in truth.items()}
    return summary


def light_steps_of(scenario: dict) -> Dict[int, List[float]]:
    """The seconds at which each camera's scene changes its light."""
    steps = {}
    for i, c in enumerate(scenario.get("cameras", [])):
        times = sorted(float(s.get("at_s", 0)) for s in (c.get("scene") or {}).get("light_steps") or [])
        if times:
            steps[i] = times
    return steps


def cameras_of(scenario: dict) -> Dict[int, CameraInfo]:
    return {i: CameraInfo(c.get("name") or f"camera {i}", int(c.get("width", 640)),
                          int(c.get("height", 480)))
            for i, c in enumerate(scenario.get("cameras", []))}


# ---- the saved transcript ----------------------------------------------------------

def transcript(summary: Summary, truth: Dict[int, List[TruthFrame]], scenario: dict,
               stderr: Sequence[str]) -> dict:
    """Everything a run leaves, in one JSON object: enough to sum it up again."""
    return {
        "summary": summary.to_json(),
        "scenario": scenario,
        "stderr": list(stderr),
        "other_lines": summary.other_lines,
        "cam_lines": [{
            "at": l.received.at, "unix": l.received.unix, "text": l.received.text,
            "seen": l.seen, "camera": l.camera, "frame": l.frame_index,
            "frame_unix": l.frame_unix, "truth_visible": l.truth_visible,
            "position_error_mm": l.position_error_mm, "angle_error_deg": l.angle_error_deg,
        } for l in summary.cam_lines],
        "truth": {str(cam): [[f.unix, f.index, int(f.visible), *sum(f.conv, [])] for f in frames]
                  for cam, frames in truth.items()},
        "registration": summary.registration,
    }


def from_transcript(doc: dict) -> Summary:
    truth = {int(cam): [TruthFrame(r[0], int(r[1]), bool(r[2]), [r[3:7], r[7:11], r[11:15]])
                        for r in rows]
             for cam, rows in doc["truth"].items()}
    received = [Received(l["text"], l["at"], l["unix"]) for l in doc["cam_lines"]]
    s = doc["summary"]
    summary = summarise(received, truth, cameras_of(doc["scenario"]), s["exit_code"], s["boxes"],
                        s["duration_s"], s["timed_out"], light_steps_of(doc["scenario"]))
    summary.other_lines = list(doc["other_lines"])
    summary.lines = s["lines"]
    if s.get("poser_worlds") is not None:
        summary.poser_worlds, summary.truth = s["poser_worlds"], truth
    if doc.get("registration"):
        import demo_ar
        r = summary.registration = doc["registration"]
        summary.redraws = demo_ar.measure(r["draws"], summary, truth, doc["scenario"],
                                          r["origin"], bytes.fromhex(r["calibration"]),
                                          r.get("video", "latest"))
        summary.registration_lines = demo_ar.registration_text(
            summary.redraws, {k: f"{k} {v.width}x{v.height}" for k, v in summary.cameras.items()},
            r.get("video", "latest"))
    return summary


def main(argv=None) -> int:
    p = argparse.ArgumentParser(description="Sum up a saved demo transcript again.")
    p.add_argument("transcript", help="demo-transcript.json of a run")
    o = p.parse_args(argv)
    with open(o.transcript) as f:
        print(from_transcript(json.load(f)).text())
    return 0


if __name__ == "__main__":
    sys.exit(main())
