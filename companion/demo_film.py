"""A demo you can watch: the simulated screen filmed over the run, stills at the
moments worth seeing, and the registration error over time.

The simulated user takes the pictures: demo.py adds a screenshot of the part of the
screen around Poser's document window every few hundred milliseconds to the
scenario (raw PPM, cheap enough not to slow the tool down), and afterwards this
module turns them into an animated GIF with Pillow, picks the stills and draws the
plot with matplotlib.  Both are Debian's own python3 packages; without them the
film and the plot are left out and the demo says so.
"""

from __future__ import annotations

import dataclasses
import os
from typing import Dict, List, Optional, Sequence, Tuple

import demo_ar

FILM_PREFIX = "film-"
FILM = "demo-film.gif"
PLOT = "demo-registration.png"


class FilmUnavailable(Exception):
    pass


@dataclasses.dataclass
class Shot:
    at_ms: int
    path: str


def film_area(scenario: dict, margin: int = 16) -> Optional[Tuple[int, int, int, int]]:
    """The part of the screen every place of the document window and the video lies in."""
    places = demo_ar.placements(scenario)
    if not places:
        return None
    rects = [p.window for p in places] + [p.video for p in places]
    l = max(0, min(r[0] for r in rects) - margin)
    t = max(0, min(r[1] for r in rects) - margin)
    r_ = min(1920, max(r[2] for r in rects) + margin)
    b = min(1080, max(r[3] for r in rects) + margin)
    return (l, t, r_, b)


def add_film(scenario: dict, run_dir: str, every_ms: int = 200) -> List[Shot]:
    """Screenshot actions of the film area from the start to the last action."""
    area = film_area(scenario)
    if area is None:
        return []
    end = max((a.get("at_ms", 0) for a in scenario.get("actions", [])), default=0)
    shots = []
    for i, at in enumerate(range(every_ms, end + 1, every_ms)):
        path = os.path.join(run_dir, f"{FILM_PREFIX}{i:04d}.ppm")
        scenario.setdefault("actions", []).append({"at_ms": at, "screenshot": path, "rect": list(area)})
        shots.append(Shot(at, path))
    return shots


def _caption(at_s: float, redraws: Sequence[demo_ar.Redraw], origin: float, labels) -> str:
    near = [r for r in redraws if abs((r.unix - origin) - at_s) < 0.1]
    text = f"{at_s:5.1f} s"
    if near:
        r = near[-1]
        text += (f"  camera {labels.get(r.camera, r.camera)}  {r.state}"
                 f"  registration {r.total_px:.1f} px")
    return text


def write_film(shots: Sequence[Shot], out_dir: str, redraws: Sequence[demo_ar.Redraw],
               origin: float, labels: Dict[int, str], stills: Dict[str, float],
               scale: float = 0.5) -> List[Tuple[str, str]]:
    """The animated GIF (real time) and the stills; returns (what, path) pairs."""
    try:
        from PIL import Image, ImageDraw
    except ImportError as e:
        raise FilmUnavailable(f"Pillow is missing ({e})")
    frames, times = [], []
    for s in shots:
        if os.path.exists(s.path):
            frames.append(s.path)
            times.append(s.at_ms / 1000.0)
    if not frames:
        raise FilmUnavailable("no screenshot was taken")
    out = []
    # The stills at full size, from the shots nearest the moments asked for.
    for name, at in stills.items():
        i = min(range(len(times)), key=lambda k: abs(times[k] - at))
        path = os.path.join(out_dir, f"demo-still-{name}.png")
        Image.open(frames[i]).save(path)
        out.append(("still:", f"{path} ({times[i]:.1f} s)"))
    pictures = []
    for path, at in zip(frames, times):
        im = Image.open(path).convert("RGB")
        im = im.resize((max(1, round(im.width * scale)), max(1, round(im.height * scale))),
                       Image.BILINEAR)
        d = ImageDraw.Draw(im)
        d.rectangle((0, 0, im.width, 16), fill=(0, 0, 0))
        d.text((4, 2), _caption(at, redraws, origin, labels), fill=(255, 255, 255))
        pictures.append(im.quantize(colors=64, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE))
    step = round(1000 * (times[1] - times[0])) if len(times) > 1 else 200
    path = os.path.join(out_dir, FILM)
    pictures[0].save(path, save_all=True, append_images=pictures[1:], duration=step, loop=0,
                     optimize=False)
    out.append(("film:", f"{path} ({len(pictures)} frames, {step} ms each)"))
    return out


def write_plot(redraws: Sequence[demo_ar.Redraw], origin: float, labels: Dict[int, str],
               path: str) -> None:
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError as e:
        raise FilmUnavailable(f"matplotlib is missing ({e})")
    fig, ax = plt.subplots(figsize=(9, 4), dpi=100)
    t = [r.unix - origin for r in redraws]
    ax.plot(t, [r.total_px for r in redraws], ".-", lw=0.8, ms=3, label="total")
    ax.plot(t, [r.tracking_px for r in redraws], ".", ms=3, label="tracking")
    ax.plot(t, [r.lag_px for r in redraws], ".", ms=3, label="lag (video newer than pose)")
    for cam in sorted({r.camera for r in redraws}):
        ts = [r.unix - origin for r in redraws if r.camera == cam]
        ax.axvspan(min(ts), max(ts), alpha=0.06 + 0.06 * (cam % 2), color="grey")
        ax.text(min(ts), 0.98, f" camera {labels.get(cam, cam)}", transform=ax.get_xaxis_transform(),
                va="top", fontsize=8)
    for r in redraws:
        if r.state == "before Fit View":
            ax.axvline(r.unix - origin, color="red", alpha=0.2, lw=3)
    finite = [r.total_px for r in redraws if r.state != "before Fit View"]
    if finite:
        ax.set_ylim(0, max(6.0, 1.15 * max(finite)))
    ax.set_xlabel("seconds since the tool started")
    ax.set_ylabel("mean corner distance on the screen (px)")
    ax.set_title("Poser's marker corners against the video's, per redraw"
                 " (red: window moved, Fit View not yet clicked)", fontsize=9)
    ax.legend(fontsize=8, loc="upper right")
    ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)
