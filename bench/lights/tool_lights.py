#!/usr/bin/env python3
"""The tool, started as the script starts it, filming the marker in each room's light:
the share of cam lines that saw the marker with [MARKER] threshold missing (100) and
with threshold=auto, and for a lamp switched off and on mid-run, how many ticks the
tool took to see the marker again.

    python3 bench/lights/tool_lights.py --tool build/src/quorvel [--seconds 8]

Not a test: it reports. Runs four tools at a time."""

import argparse
import concurrent.futures
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "companion"))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

import standin  # noqa: E402
from e2e_support import FIXED, GOOD_INI, POSER_DESKTOP, install  # noqa: E402

# The rooms of the library bench (bench/lights.cpp), as the virtual camera's light.
ROOMS = [
    ("office, as rendered", None),
    ("dim room: x 0.45", {"gain": 0.45}),
    ("evening lamp: x 0.3", {"gain": 0.3}),
    ("bright window: x 1.6", {"gain": 1.6}),
    ("washed out: 0.5 v + 110", {"gain": 0.5, "offset": 110}),
    ("side light: x 1.0 to x 0.35", {"falloff": 0.65}),
    ("webcam vignette (0.5, noise 1.5)", {"vignette": 0.5, "sensor_noise": 1.5}),
]
# The lamp: off after a third of the run, on again after two thirds; the webcam's
# exposure brings the mean back toward 150 with a 1 s lag.
LAMP_LIGHT = {"exposure_target": 150, "exposure_lag_s": 1.0, "sensor_noise": 1.5}
LAMP_OFF_GAIN = 0.15

THRESHOLDS = [("100", ""), ("auto", "threshold=auto\r\n")]


def scenario(light, seconds, lamp):
    # 0.4 to 1.0 m, face-on to 40 degrees tilted, the marker always in view.
    scene = {"motion": "orbit", "marker_width": 80, "period_s": 6, "distance_min": 400, "distance_max": 1000,
             "tilt_max_deg": 40, "roll_max_deg": 20, "sway_mm": 20, "noise_sigma": 2}
    if light:
        scene["light"] = light
    actions = []
    if lamp:
        actions = [{"at_ms": seconds * 1000 // 3, "light": {"camera": 0, "gain": LAMP_OFF_GAIN}},
                   {"at_ms": 2 * seconds * 1000 // 3, "light": {"camera": 0, "gain": 1}}]
    actions.append({"at_ms": seconds * 1000, "command": 105})
    return {"desktop": POSER_DESKTOP, "actions": actions, "boxes": {"dismiss_after_ms": 0},
            "cameras": [{"name": "Desk Camera", "width": 640, "height": 480, "fps": 30, "scene": scene}]}


def run(tool, light, ini_extra, seconds, lamp):
    with tempfile.TemporaryDirectory(prefix="quorvel-lights-") as cwd:
        install(cwd, ini=GOOD_INI + ini_extra)
        result = standin.run_tool(tool, cwd=cwd, scenario=scenario(light, seconds, lamp), timeout=seconds + 30)
    chunks = result.connections[0].chunks if result.connections else []
    cams = [(c.at, c.data != FIXED) for c in chunks if c.data.startswith(b"cam ")]
    return result, cams


def ticks_to_refind(cams, at_s):
    """Cam lines after at_s until the first that saw the marker (None: never)."""
    after = [seen for at, seen in cams if at >= at_s]
    for i, seen in enumerate(after):
        if seen:
            return i
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(REPO, "build", "src", "quorvel"))
    parser.add_argument("--seconds", type=int, default=8)
    args = parser.parse_args()
    tool = os.path.realpath(args.tool)
    seconds = args.seconds
    lamp_seconds = max(9, seconds)

    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for name, light in ROOMS:
            for t, extra in THRESHOLDS:
                jobs[(name, t)] = pool.submit(run, tool, light, extra, seconds, False)
        for t, extra in THRESHOLDS:
            jobs[("lamp", t)] = pool.submit(run, tool, LAMP_LIGHT, extra, lamp_seconds, True)
        results = {k: f.result() for k, f in jobs.items()}

    print(f"The tool as the script starts it, 640x480 orbit 0.4 to 1.0 m, {seconds} s a room: "
          "cam lines that saw the marker")
    print(f"{'light':36}" + "".join(f"{'threshold ' + t:>22}" for t, _ in THRESHOLDS))

    def cell(cams):
        seen = sum(s for _, s in cams)
        return f"{seen}/{len(cams)} {100.0 * seen / len(cams) if cams else 0:5.1f}%"

    for name, _ in ROOMS:
        print(f"{name:36}" + "".join(f"{cell(results[(name, t)][1]):>22}" for t, _ in THRESHOLDS))
    off, on = lamp_seconds / 3, 2 * lamp_seconds / 3
    print(f"{'lamp off mid-run (AE 1 s)':36}" + "".join(f"{cell(results[('lamp', t)][1]):>22}" for t, _ in THRESHOLDS))
    refind = []
    for t, _ in THRESHOLDS:
        cams = results[("lamp", t)][1]
        refind.append(f"{ticks_to_refind(cams, off)} / {ticks_to_refind(cams, on)}")
    print(f"{'  ticks to re-find: off / back on':36}" + "".join(f"{r:>22}" for r in refind))
    print(f"  (the lamp goes to x {LAMP_OFF_GAIN} at {off:.0f} s and back at {on:.0f} s; None: not seen again)")
    odd = [(k, r.exit_code, r.boxes) for k, (r, _) in results.items() if r.exit_code != 0 or r.boxes]
    for k, code, boxes in odd:
        print(f"  {k}: exit code {code}, boxes {boxes}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
