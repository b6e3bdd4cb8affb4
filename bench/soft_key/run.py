#!/usr/bin/env python3
"""The software colour key in the running tool, on the simulated machine: how many cam
lines a second the tool still sends, and what the key costs, at the demo's view and
at larger ones. Each view is run on the classic path (a Windows 7 with the Overlay
Mixer: no compositions at all), on the software path (Windows 11) and on the software
path with the key idle (a view of no area), one after the other, with the same camera (640 x 480 at 30 frames a second, the marker orbiting,
with noise, as in the demo).

    python3 bench/soft_key/run.py [--tool build/src/quorvel] [--seconds 10] [--repeats 1]
    python3 bench/soft_key/run.py --wine build-win     # the real exe under Wine

Under Wine (--wine BUILD: its quorvel.exe, virtual camera, stand-ins, Poser stand-in
and driver, on a virtual screen as the Wine suite makes it) the software path runs in
a prefix that reports Windows 10 and the classic one in a Windows 7 prefix with the
Overlay Mixer's stand-in.

Per run it prints the cam line rate between the first and the last cam line, the
tool's processor time per second (user + system, all its threads), and, from the
tool's own log ([LOG] file=), the compositions a second and the UI thread's time in
the software key's timer work per second. The processor time is read from /proc
over one window of the run, from a second after the first cam line to a second
before the tool is told to quit, so start-up and teardown stay out of it: for the
tool's own process (under Wine, the quorvel.exe process Wine runs) and, under Wine,
also for the prefix's wineserver and the X server, which carry part of every screen
copy and every UpdateLayeredWindow. The key's cost is the software run's processor
time less the idle run's (and, for comparison, less the classic run's, whose own video
rendering costs more under Wine). Nothing here passes or fails: it reports.
"""
import argparse
import os
import re
import shutil
import statistics
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "companion"))
import standin  # noqa: E402

VIEWS = [("demo", 740, 560), ("1080p", 1920, 1080), ("4K", 3840, 2160)]
SYSTEMS = {"classic": {"windows_version": "6.1.7601"},
           "software": {"windows_version": "10.0.22631", "missing_classes": ["CLSID_OverlayMixer"]}}
# The software path with the key idle: Poser's view has no area, so the popup neither
# copies the screen nor composes; the graph and the tracking are the same.
SYSTEMS["idle"] = SYSTEMS["software"]
CAMERA = {"name": "Desk Camera", "width": 640, "height": 480, "fps": 30,
          "scene": {"motion": "orbit", "marker_width": 80, "period_s": 10, "distance_min": 380, "distance_max": 600,
                    "tilt_max_deg": 40, "roll_max_deg": 15, "sway_mm": 30, "noise_sigma": 2}}
INI = "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80.0\r\n[LOG]\r\nfile=tool.log\r\n"
COUNTS = re.compile(r"counts \(at the end\): (\d+) ticks, (\d+) cam lines, (\d+) with the marker seen, "
                    r"(\d+) compositions in (\d+) ms")


def desktop(width, height, no_area=False):
    """Poser at the screen's corner with its document window, in the key with a figure,
    as large as the view (or, `no_area`, none at all); Fit View lays the popup over it."""
    figure = [{"ellipse": [width * 3 // 4, height // 10, width * 7 // 8, height // 3], "colour": "e0b090"},
              {"ellipse": [width * 2 // 3, height // 4, width * 15 // 16, height * 4 // 5], "colour": "3050a0"}]
    panel = {"class": "wxWindowClass", "title": "panel", "id": 30,
             "rect": [0, 24, 0, 24] if no_area else [0, 24, width, 24 + height],
             "paint": {"fill": "ff00ff", "shapes": figure}}
    return [{"class": "wxWindowClassNR", "title": "Poser - untitled.pz3", "rect": [0, 0, width, height + 24],
             "id": 10, "children": [{"class": "wxWindowClass", "title": "", "rect": [0, 24, width, 24 + height],
                                     "id": 20, "children": [
                                         {"class": "wxWindowClass", "title": "puiwxsplitter",
                                          "rect": [0, 24, 4, 24 + height], "id": 22}, panel]}]}]


TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of every thread of `pid` so far, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / TICKS


def find_processes(match):
    """The pids of this user's processes for which match(cmdline, environ) holds."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ")
            with open(f"/proc/{entry}/environ", "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if match(cmdline, environ):
            found.append(int(entry))
    return found


class CpuWindow:
    """The processor time of some processes between two moments of a run: `start()`
    once the tool is sending, `stop()` before it is told to quit."""

    def __init__(self, finders):
        self.finders = finders  # name -> () -> list of pids
        self.first = {}
        self.used = {}
        self.seconds = None

    def _read(self):
        return {name: {pid: cpu_seconds(pid) for pid in finder()} for name, finder in self.finders.items()}

    def start(self):
        self.began = time.monotonic()
        self.first = self._read()

    def stop(self):
        last = self._read()
        self.seconds = time.monotonic() - self.began
        for name, pids in self.first.items():
            both = [(t0, last[name].get(pid)) for pid, t0 in pids.items()]
            self.used[name] = sum(t1 - t0 for t0, t1 in both if t0 is not None and t1 is not None) \
                if any(t1 is not None for _, t1 in both) else float("nan")

    def per_second(self, name):
        return self.used.get(name, float("nan")) / self.seconds if self.seconds else float("nan")


def tool_finder(tool, wine):
    if wine:
        prefix = f"WINEPREFIX={wine.prefix}".encode()
        return lambda: find_processes(lambda cmd, env: b"quorvel.exe" in cmd and b"robot.exe" not in cmd
                                      and prefix in env)
    path = os.path.abspath(tool)

    def mine():
        pids = []
        for pid in find_processes(lambda cmd, env: cmd.startswith(path.encode() + b" ")):
            try:
                if os.readlink(f"/proc/{pid}/exe") == path:
                    pids.append(pid)
            except OSError:
                pass
        return pids
    return mine


class WineMachine:
    """The Wine suite's machine with a Windows 10 prefix and a Windows 7 one."""

    PREFIX = {"software": "soft", "classic": "demo", "idle": "soft"}

    def __init__(self, build):
        sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
        import demo_wine
        import wine_prefix
        self.wine_prefix = wine_prefix
        self.state = tempfile.mkdtemp(prefix="quorvel-bench-softkey-wine-")
        wine_prefix.setup(self.state, os.path.abspath(build), names=tuple(sorted(set(self.PREFIX.values()))))
        import json
        with open(os.path.join(self.state, "state.json")) as f:
            state = json.load(f)
        self.machines = {}
        for system, name in self.PREFIX.items():
            m = demo_wine.WineDemo(build, self.state)
            m.prefix = state["prefixes"][name]
            m.display = state.get("displays", {}).get(name, state["display"])
            m.xvfb_pid = state.get("xvfb_pids", {}).get(name, state["xvfb_pid"])
            self.machines[system] = m

    def stop(self):
        self.wine_prefix.cleanup(self.state)


def run_once(tool, view, system, seconds, wine=None):
    name, width, height = view
    scenario = {"desktop": desktop(width, height, system == "idle"), "cameras": [CAMERA], "system": SYSTEMS[system],
                "actions": [{"at_ms": 300, "command": 104}, {"at_ms": int(seconds * 1000), "command": 105}]}
    times = []
    machine = wine.machines[system] if wine else None
    finders = {"tool": tool_finder(tool, machine)}
    if machine:
        prefix = f"WINEPREFIX={machine.prefix}".encode()
        finders["wineserver"] = lambda: find_processes(lambda cmd, env: b"wineserver" in cmd.split(b" ")[0]
                                                       and prefix in env)
        finders["X server"] = lambda: [machine.xvfb_pid]
    window = CpuWindow(finders)
    first_line = threading.Event()
    began = time.monotonic()

    def measure():
        # From a second after the first cam line to a second before the quit.
        if not first_line.wait(seconds + 60):
            return
        quit_at = began + seconds
        time.sleep(1.0)
        if time.monotonic() > quit_at - 2.0:
            return
        window.start()
        time.sleep(max(0.0, quit_at - 1.0 - time.monotonic()))
        window.stop()

    def on_line(line, at, unix):
        if line.startswith(b"cam "):
            times.append(at)
            first_line.set()

    with tempfile.TemporaryDirectory(prefix="quorvel-bench-softkey-") as cwd:
        with open(os.path.join(cwd, "Quorvel.ini"), "w", newline="") as f:
            f.write(INI)
        shutil.copytree(os.path.join(ROOT, "data", "Data"), os.path.join(cwd, "Data"))
        kwargs = dict(scenario=scenario)
        if wine:
            scenario["cameras"] = [dict(CAMERA, format="RGB24")]
            kwargs = dict(env=machine.install_cameras(scenario, cwd),
                          launcher=machine.launcher(scenario, cwd, "ff00ff", seconds + 30))
            tool = machine.tool()
        sampler = threading.Thread(target=measure, daemon=True)
        began = time.monotonic()
        sampler.start()
        result = standin.run_tool(tool, cwd=cwd, timeout=seconds + 60, on_line=on_line, **kwargs)
        first_line.set()
        sampler.join(seconds + 5)
        log = ""
        # A tool from before the log writes none: its figures are left out.
        if os.path.exists(os.path.join(cwd, "tool.log")):
            with open(os.path.join(cwd, "tool.log"), encoding="utf-8") as f:
                log = f.read()
    if result.boxes or result.exit_code != 0:
        sys.exit(f"{name} {system}: boxes {result.boxes}, exit {result.exit_code}")
    if window.seconds is None:
        sys.exit(f"{name} {system}: the tool sent its first cam line too late for a window of processor time"
                 f" in a {seconds:g} s run (--seconds)")
    counts = COUNTS.search(log)
    ran = result.exited_at or seconds
    rate = (len(times) - 1) / (times[-1] - times[0]) if len(times) > 1 else 0.0
    nan = float("nan")
    return dict(rate=rate, cpu=window.per_second("tool"), server=window.per_second("wineserver") if wine else nan,
                x=window.per_second("X server") if wine else nan,
                compositions=int(counts.group(4)) / ran if counts else nan,
                ui=int(counts.group(5)) / ran if counts else nan)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tool", default=os.path.join(ROOT, "build", "src", "quorvel"))
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--repeats", type=int, default=1)
    p.add_argument("--views", default=",".join(v[0] for v in VIEWS), help="which of demo,1080p,4K")
    p.add_argument("--wine", metavar="BUILD", help="run BUILD's quorvel.exe under Wine instead")
    args = p.parse_args()
    wanted = args.views.split(",")
    rows = []
    wine = WineMachine(args.wine) if args.wine else None
    try:
        for view in [v for v in VIEWS if v[0] in wanted]:
            runs = {s: [run_once(args.tool, view, s, args.seconds, wine) for _ in range(args.repeats)]
                    for s in SYSTEMS}
            med = {s: {k: statistics.median(r[k] for r in runs[s]) for k in runs[s][0]} for s in SYSTEMS}
            rows.append((view, med))
    finally:
        if wine:
            wine.stop()

    where = f"{args.wine}'s quorvel.exe under Wine" if args.wine else args.tool
    print(f"{where}.")
    print(f"The running tool, {args.seconds:g} s per run (median of {args.repeats}), camera 640x480 at 30 "
          f"frames a second.\nlines/s: cam lines a second; cpu: the tool's process's processor time, ms a second"
          f"{'; server, X: the wineserver' if wine else ''}\n{'and the X server, ms a second; ' if wine else ''}"
          f"comp/s, ui ms/s: the software key's compositions a second and the\nUI thread's time in its timer "
          f"work, from the log. key: the software run's less the classic run's, and less the idle\nrun's "
          f"(the software path without Fit View: no copies, no compositions){'; all: with the servers' if wine else ''}."
          f"\n")
    extra_head = f" {'server':>7} {'X':>6}" if wine else ""
    key_head = f" {'vs classic':>10} {'vs idle':>8}" + (f" {'all vs idle':>11}" if wine else "")
    print(f"{'view':<16} {'path':<9} {'lines/s':>8} {'cpu ms/s':>9}{extra_head} {'comp/s':>7} {'ui ms/s':>8} |"
          f"{key_head}")
    for (name, width, height), med in rows:
        label = f"{name} {width}x{height}"
        for s in SYSTEMS:
            m = med[s]
            extra = ""
            if s == "software":
                extra = (f" {(m['cpu'] - med['classic']['cpu']) * 1000:10.0f}"
                         f" {(m['cpu'] - med['idle']['cpu']) * 1000:8.0f}")
                if wine:
                    total = {k: med[k]["cpu"] + med[k]["server"] + med[k]["x"] for k in SYSTEMS}
                    extra += f" {(total['software'] - total['idle']) * 1000:11.0f}"
            servers = f" {m['server'] * 1000:7.0f} {m['x'] * 1000:6.0f}" if wine else ""
            print(f"{label:<16} {s:<9} {m['rate']:8.2f} {m['cpu'] * 1000:9.0f}{servers} {m['compositions']:7.1f} "
                  f"{m['ui']:8.1f} |{extra}")


if __name__ == "__main__":
    main()
