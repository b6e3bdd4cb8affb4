#!/usr/bin/env python3
"""A long run of the tool with a camera switch every 2 to 3 seconds: samples its
resident memory, open file descriptors, threads and live COM objects, and prints how
each grew per switch and per hour.

    python3 bench/soak/soak.py --tool build/src/quorvel --minutes 10

Not a test: it takes as long as it is told, and its figures are for people to read."""

import argparse
import os
import random
import re
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "companion"))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

import standin  # noqa: E402
from e2e_support import POSER_DESKTOP, install  # noqa: E402


def soak_scenario(seconds, seed):
    """Two cameras filming the marker; switches at random 2 to 3 s apart, then Quit."""
    rng = random.Random(seed)
    scene = {"motion": "orbit", "marker_width": 80, "period_s": 9, "distance_min": 380,
             "distance_max": 600, "tilt_max_deg": 35, "noise_sigma": 2}
    cameras = [{"name": "Desk Camera", "width": 640, "height": 480, "fps": 30, "scene": scene},
               {"name": "Side Camera", "width": 320, "height": 240, "fps": 30, "format": "YUY2",
                "scene": dict(scene, azimuth_deg=120)}]
    actions, at, camera = [], 0, 0
    while True:
        at += rng.randint(2000, 3000)
        if at >= seconds * 1000:
            break
        camera = 1 - camera
        actions.append({"at_ms": at, "select": camera})
    actions.append({"at_ms": seconds * 1000, "command": 105})
    return {"desktop": POSER_DESKTOP, "cameras": cameras, "actions": actions}, len(actions) - 1


def child_of(pid, exe):
    """The process this one started that runs `exe`."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid and os.path.realpath(f"/proc/{entry}/exe") == exe:
                return int(entry)
        except (OSError, IndexError, ValueError):
            continue
    return None


def sample(pid):
    """(resident kB, open descriptors, threads), or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            status = f.read()
        rss = int(re.search(r"^VmRSS:\s+(\d+)", status, re.M).group(1))
        threads = int(re.search(r"^Threads:\s+(\d+)", status, re.M).group(1))
        fds = len(os.listdir(f"/proc/{pid}/fd"))
        return rss, fds, threads
    except (OSError, AttributeError):
        return None


def slope(points):
    """Least-squares growth per unit of x."""
    n = len(points)
    if n < 2:
        return 0.0
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(REPO, "build", "src", "quorvel"))
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--warm-up-s", type=float, default=20.0,
                        help="samples before this are left out of the growth figures")
    args = parser.parse_args()
    tool = os.path.realpath(args.tool)
    seconds = int(args.minutes * 60)
    scenario, switches = soak_scenario(seconds, args.seed)

    samples = []  # (seconds since start, rss kB, fds, threads)
    with tempfile.TemporaryDirectory(prefix="quorvel-soak-") as cwd:
        install(cwd)
        trace = os.path.join(cwd, "trace.txt")
        env = dict(os.environ, QUORVEL_TRACE=trace)
        outcome = {}
        runner = threading.Thread(target=lambda: outcome.update(result=standin.run_tool(
            tool, cwd=cwd, scenario=scenario, env=env, timeout=seconds + 120)))
        started = time.monotonic()
        runner.start()
        pid = None
        while pid is None and runner.is_alive():
            pid = child_of(os.getpid(), tool)
            time.sleep(0.05)
        while runner.is_alive():
            s = sample(pid)
            if s:
                samples.append((time.monotonic() - started, *s))
            time.sleep(1.0)
        runner.join()
        with open(trace, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
    result = outcome["result"]
    objects = [int(line.split()[-1]) for line in lines if line.startswith("com objects ")]
    runs = sum(line == "graph run" for line in lines)
    cams = sum(line.startswith(b"cam ") for line in result.received.splitlines(keepends=True))

    print(f"soak: {seconds} s, {switches} switches planned, {runs} graph runs, {cams} cam lines, "
          f"exit code {result.exit_code}, boxes {result.boxes or 'none'}, "
          f"quit lines {result.received.count(b'quit')}, {lines[-1] if lines else 'no trace'}")
    steady = [s for s in samples if s[0] >= args.warm_up_s] or samples
    if not steady:
        print("soak: no samples")
        return 1
    hours = (steady[-1][0] - steady[0][0]) / 3600.0
    switch_rate = switches / (seconds / 3600.0)  # switches per hour
    print(f"{'':18}{'first':>10}{'last':>10}{'max':>10}{'per hour':>12}{'per switch':>12}")
    for name, column in (("resident kB", 1), ("open fds", 2), ("threads", 3)):
        values = [s[column] for s in steady]
        per_hour = slope([(s[0] / 3600.0, s[column]) for s in steady])
        print(f"{name:18}{values[0]:>10}{values[-1]:>10}{max(values):>10}"
              f"{per_hour:>12.1f}{per_hour / switch_rate:>12.3f}")
    if objects:
        # one sample per graph run; run i happens after switch i
        per_switch = slope(list(enumerate(objects[1:], 1))) if len(objects) > 2 else 0.0
        print(f"{'live COM objects':18}{objects[0]:>10}{objects[-1]:>10}{max(objects):>10}"
              f"{per_switch * switch_rate:>12.1f}{per_switch:>12.3f}")
    print(f"(growth is the least-squares slope over {len(steady)} samples after the first "
          f"{args.warm_up_s:.0f} s, {hours * 60:.1f} min; {switch_rate:.0f} switches an hour)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
