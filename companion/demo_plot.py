"""The demo's picture: where the tool put the camera against where it really was.

Three panels, the camera centre's x, y and z in the marker's axes (mm) over the run's
time: the truth as lines, the tool's poses as dots, the camera switch as a dashed line.

matplotlib comes from Debian (python3-matplotlib), so it belongs to Debian's own
python3.  When the interpreter running this has no matplotlib (another python3 ahead
on PATH), the drawing is handed to /usr/bin/python3 as JSON on standard input.
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
from typing import Optional

import pose_truth

SYSTEM_PYTHON = "/usr/bin/python3"


class PlotUnavailable(RuntimeError):
    pass


def series(summary, truth=None) -> dict:
    """What the picture needs from a Summary, as plain JSON-able data.  With the truth
    logs ({camera: frames}) the true path has every frame of the tracking time in it,
    otherwise only the frames the lines were matched to."""
    lines = summary.cam_lines
    t0 = lines[0].received.unix if lines else 0.0
    t1 = lines[-1].received.unix if lines else 0.0
    tracked, true_path = [], []
    for l in lines:
        if l.seen:
            tracked.append([l.received.unix - t0, l.camera, *pose_truth.position_mm(l.values)])
    if truth is None:
        for l in lines:
            if l.true_position is not None:
                true_path.append([l.frame_unix - t0, l.camera, *l.true_position])
    else:
        for cam, frames in sorted(truth.items()):
            for f in frames:
                if f.visible and t0 - 0.05 <= f.unix <= t1:
                    true_path.append([f.unix - t0, cam, *pose_truth.true_position_mm(f.conv)])
    switch = summary.switch_unix()
    cams = {str(k): f"{k} {v.name} {v.width}x{v.height}" for k, v in summary.cameras.items()}
    s = summary.to_json()["errors"]["all"]
    title = (f"{len(lines)} cam lines, {summary.seen} with the marker seen; position error median "
             + ("-" if s["position_median"] is None else f"{s['position_median']:.1f} mm")
             + ", angle error median "
             + ("-" if s["angle_median"] is None else f"{s['angle_median']:.2f} deg"))
    return {"tracked": tracked, "truth": true_path, "cameras": cams, "title": title,
            "switch": None if switch is None else switch - t0}


def _draw(data: dict, path: str):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(3, 1, figsize=(10, 8), sharex=True)
    colours = ["tab:blue", "tab:orange", "tab:green", "tab:red"]
    for axis, (ax, name) in enumerate(zip(axes, ("x", "y", "z"))):
        for cam, label in sorted(data["cameras"].items()):
            colour = colours[int(cam) % len(colours)]
            truth = [r for r in data["truth"] if str(r[1]) == cam]
            tracked = [r for r in data["tracked"] if str(r[1]) == cam]
            if truth:
                ax.plot([r[0] for r in truth], [r[2 + axis] for r in truth], "-",
                        color=colour, linewidth=1.2, label=f"camera {label}: true")
            if tracked:
                ax.plot([r[0] for r in tracked], [r[2 + axis] for r in tracked], ".",
                        color="black" if int(cam) == 0 else "tab:purple", markersize=3,
                        label=f"camera {label}: tracked")
        if data["switch"] is not None:
            ax.axvline(data["switch"], color="grey", linestyle="--", linewidth=1)
        ax.set_ylabel(f"{name} (mm)")
        ax.grid(True, alpha=0.3)
    if data["switch"] is not None:
        axes[0].annotate("camera switch", (data["switch"], 1.0), xycoords=("data", "axes fraction"),
                         xytext=(4, -12), textcoords="offset points", fontsize=8, color="grey")
    axes[0].set_title(data["title"], fontsize=9)
    axes[-1].set_xlabel("seconds since the first cam line")
    fig.suptitle("Camera position in the marker's axes: tracked against true")
    # Below the panels, where it hides no curve.
    fig.tight_layout(rect=(0, 0.07, 1, 1))
    if data["truth"] or data["tracked"]:
        handles, labels = axes[0].get_legend_handles_labels()
        fig.legend(handles, labels, loc="lower center", fontsize=8, ncol=2, frameon=False)
    fig.savefig(path, dpi=100)
    plt.close(fig)


def has_matplotlib() -> bool:
    try:
        import matplotlib  # noqa: F401
        return True
    except ImportError:
        return False


def other_python() -> Optional[str]:
    """Debian's python3 when it is not the one running and has matplotlib."""
    if not os.access(SYSTEM_PYTHON, os.X_OK) or os.path.realpath(sys.executable) == \
            os.path.realpath(SYSTEM_PYTHON):
        return None
    probe = subprocess.run([SYSTEM_PYTHON, "-c", "import matplotlib"], capture_output=True)
    return SYSTEM_PYTHON if probe.returncode == 0 else None


def write_plot(data: dict, path: str):
    """Draws `data` (from series()) into the PNG at path; PlotUnavailable without matplotlib."""
    if has_matplotlib():
        _draw(data, path)
        return
    python = other_python()
    if python is None:
        raise PlotUnavailable("no python3 here has matplotlib; scripts/install-deps demo installs"
                              " python3-matplotlib")
    done = subprocess.run([python, os.path.abspath(__file__), path], input=json.dumps(data),
                          text=True, capture_output=True)
    if done.returncode != 0:
        raise PlotUnavailable(f"{python} could not draw the plot: {done.stderr.strip()}")


if __name__ == "__main__":
    # The hand-over: the series as JSON on standard input, the PNG's path as argument.
    _draw(json.load(sys.stdin), sys.argv[1])
