#!/usr/bin/env python3
"""The live demo: the tool tracking our marker on two virtual cameras, watched live,
then summed up against what the cameras really showed.

It makes a fresh working directory with the sample Quorvel.ini and the Data folder,
writes the scenario there from its template with a truth log for every camera,
starts the tool through the stand-in, shows one status line while it runs, and
afterwards prints the summary and writes the summary, the transcript (JSON), the truth
logs and a plot into the output folder.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import signal
import sys
import tempfile
import time
from typing import Optional, Sequence

import demo_ar
import demo_film
import demo_plot
import demo_script
import demo_summary
import demo_view
import pose_truth
import standin

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


RUN_LOG = "quorvel.log"


def prepare_run(run_dir: str, template: str, data_dir: str, film: bool = False,
                video: Optional[str] = None) -> tuple:
    """The tool's working directory as an installation has it, and the scenario with a
    truth log per rendered camera (and, with film, the film's screenshots).  With video,
    the settings also get [DISPLAY] video and a [LOG] file, whose counts tell the key's
    cost.  Returns (scenario path, scenario, {camera: log}, [film shots])."""
    shutil.copy(os.path.join(data_dir, "Quorvel.ini"), run_dir)
    if video is not None:
        with open(os.path.join(run_dir, "Quorvel.ini"), "a") as f:
            f.write(f"[DISPLAY]\nvideo={video}\n[LOG]\nfile={RUN_LOG}\n")
    shutil.copytree(os.path.join(data_dir, "Data"), os.path.join(run_dir, "Data"))
    with open(template) as f:
        scenario = json.load(f)
    logs = {}
    for i, cam in enumerate(scenario.get("cameras", [])):
        if "images" in cam:
            continue        # a folder of images has no known pose
        logs[i] = os.path.join(run_dir, f"truth-camera{i}.log")
        cam["truth_log"] = logs[i]
    for action in scenario.get("actions", []):
        if "screenshot" in action:      # the simulated screen, saved where the run is
            action["screenshot"] = os.path.join(run_dir, os.path.basename(action["screenshot"]))
    for view in _views(scenario.get("desktop", [])):    # Poser's camera, at every redraw
        view["camera"] = os.path.join(run_dir, os.path.basename(view["camera"]))
    shots = demo_film.add_film(scenario, run_dir) if film else []
    path = os.path.join(run_dir, "scenario.json")
    with open(path, "w") as f:
        json.dump(scenario, f, indent=1)
    return path, scenario, logs, shots


def _views(windows: list) -> list:
    out = []
    for w in windows:
        if "view" in (w.get("paint") or {}):
            out.append(w["paint"]["view"])
        out += _views(w.get("children", []))
    return out


def key_cost_lines(log_path: str) -> list:
    """The software key's cost from the tool's own log: its last counts line, and the
    compositions and their time per second of the run."""
    try:
        with open(log_path, encoding="latin-1") as f:
            lines = f.read().splitlines()
    except OSError:
        return ["", "  the tool's log is missing: no counts of its compositions"]
    import re
    counts = [l for l in lines if "counts (" in l]
    if not counts:
        return ["", "  the tool's log has no counts line"]
    m = re.search(r"(\d+) ticks, (\d+) cam lines, (\d+) with the marker seen, "
                  r"(\d+) compositions in (\d+) ms", counts[-1])
    out = ["", "  the tool's log: " + counts[-1].split("counts ", 1)[1]]
    if m:
        ticks, comps, ms = int(m.group(1)), int(m.group(4)), int(m.group(5))
        seconds = ticks / 10.0      # the frame tick comes every 100 ms
        if seconds > 0:
            out.append(f"  about {comps / seconds:.1f} compositions a second, "
                       f"{ms / seconds:.1f} ms of the UI thread a second in them")
    return out


def received_lines(view_lines: list) -> list:
    return [demo_summary.Received(line.decode("latin-1").rstrip("\r\n"), at, unix)
            for line, at, unix in view_lines]


def run(o: argparse.Namespace) -> int:
    os.makedirs(o.out, exist_ok=True)
    run_dir = o.run_dir or tempfile.mkdtemp(prefix="quorvel-demo-")
    os.makedirs(run_dir, exist_ok=True)
    machine = None
    try:
        scenario_path, scenario, logs, shots = prepare_run(run_dir, o.scenario, o.data,
                                                           film=not o.wine and not o.no_film,
                                                           video=o.video)
        tool, env, launcher, shot = o.tool, None, (), None
        if o.wine:
            import demo_wine
            machine = demo_wine.WineDemo(o.win_build, tempfile.mkdtemp(prefix="quorvel-demo-wine-"))
            print(f"demo: setting up Wine on a virtual screen ({o.win_build})")
            sys.stdout.flush()
            machine.start()
            env = machine.install_cameras(scenario, run_dir)
            launcher = machine.launcher(scenario, run_dir, o.key, o.timeout)
            tool, scenario_path = machine.tool(), None
            shot = os.path.join(o.out, demo_wine.SCREENSHOT)
            if os.path.exists(shot):
                os.remove(shot)     # an old run's picture must not pass for this one's
        cameras = demo_summary.cameras_of(scenario)
        view = demo_view.LiveView(sys.stdout, logs, demo_view.labels_of(cameras))
        got = []

        timers, pending = [], []
        views = _views(scenario.get("desktop", []))
        peer_poser = None
        if views and not o.script and not o.wine:
            peer_poser = demo_ar.PeerPoser(views[0]["camera"], int(o.key, 16),
                                           os.path.join(run_dir, "Data", "camera_para.dat"))

        def on_line(line, at, unix):
            got.append((line, at, unix))
            view.on_line(line, at, unix)
            if peer_poser is not None and line.startswith(b"cam "):
                values = pose_truth.parse_cam_line(line.decode("latin-1"))
                if values is not None:
                    peer_poser.on_cam_line(values, time.time())
            # Under Wine the time to the first picture varies by seconds with the
            # machine's load, so the screenshots count from the first cam line.
            if pending and line.startswith(b"cam "):
                timers.extend(machine.screenshot_after(seconds, path) for seconds, path in pending)
                pending.clear()

        behaviour = standin.behaviour_from(o)
        print(f"demo: {tool} {o.key}, working directory {run_dir}")
        print(f"demo: scenario {o.scenario}: " + ", ".join(
            f"camera {k} {v.name} {v.width}x{v.height}" for k, v in cameras.items()))
        sys.stdout.flush()
        view.start()
        if machine:
            # Half way, and wherever the scenario asks for a picture of the screen.
            pending.append((o.screenshot_at, shot))
            pending += [(a["at_ms"] / 1000.0, a["screenshot"])
                        for a in scenario.get("actions", []) if "screenshot" in a]
        try:
            if o.script:
                result = demo_script.run(o.tool, o.key, run_dir, scenario_path, o.timeout,
                                         on_line, views[0]["camera"] if views else None)
            else:
                result = standin.run_tool(
                    tool, key=o.key, extra_args=o.extra, cwd=run_dir, scenario=scenario_path,
                    behaviour=behaviour, port=o.port, timeout=o.timeout, on_line=on_line,
                    signal_after_line=None if o.sigterm_after is None
                    else (signal.SIGTERM, o.sigterm_after), env=env, launcher=launcher)
        finally:
            view.stop()
            for timer in timers:
                timer.cancel()      # one not due yet: the tool has ended before it
                timer.join()

        truth = {cam: pose_truth.read_truth_log(path) if os.path.exists(path) else []
                 for cam, path in logs.items()}
        summary = demo_summary.summarise(
            received_lines(got), truth, cameras, result.exit_code, result.boxes,
            result.exited_at, result.timed_out, demo_summary.light_steps_of(scenario))
        if o.script:
            summary.poser_worlds, summary.truth = result.poser_worlds, truth
        draws, origin = None, None
        if peer_poser is not None:
            draws, origin = peer_poser.draws, (got[0][2] - got[0][1] if got else None)
        elif o.script and views:
            draws, origin = result.poser_draws, result.tool_started
        redraws = []
        labels = {k: f"{k} {v.width}x{v.height}" for k, v in cameras.items()}
        if draws is not None and origin is not None:
            with open(os.path.join(run_dir, "Data", "camera_para.dat"), "rb") as f:
                calibration = f.read(136)
            summary.registration = {"draws": draws, "origin": origin,
                                    "calibration": calibration.hex(),
                                    "video": o.video or "latest"}
            redraws = demo_ar.measure(draws, summary, truth, scenario, origin, calibration,
                                      o.video or "latest")
            summary.registration_lines = demo_ar.registration_text(redraws, labels,
                                                                   o.video or "latest")
        if o.video is not None:
            summary.registration_lines = (summary.registration_lines or []) + \
                key_cost_lines(os.path.join(run_dir, RUN_LOG))
        others = [t for _, t in result.stderr if not standin.BOX_LINE.match(t)]
        text = summary.text()
        print()
        print(text)
        if others:
            print("\nthe tool's other messages:\n  " + "\n  ".join(others))
        if o.script:
            print("\nthe script's messages:\n  " + "\n  ".join(result.host_out.splitlines()))

        paths = write_outputs(o.out, summary, truth, scenario, result, logs)
        paths += write_film_outputs(o.out, shots, redraws, origin, labels, scenario)
        if machine:
            machine.check_switch(scenario, truth)
            paths.append(("screenshot:", shot if os.path.exists(shot) else "not taken"))
            for note in machine.notes:
                print(f"note: {note}")
        print()
        for what, path in paths:
            print(f"{what:<11} {path}")
        code = result.exit_code
        return code if code is not None and code >= 0 else 2
    finally:
        if machine:
            machine.stop()
            shutil.rmtree(machine.state, ignore_errors=True)
        if not o.keep_run and o.run_dir is None:
            shutil.rmtree(run_dir, ignore_errors=True)


def write_outputs(out: str, summary, truth, scenario, result, logs) -> list:
    paths = []
    path = os.path.join(out, "demo-summary.txt")
    with open(path, "w") as f:
        f.write(summary.text() + "\n")
    paths.append(("summary:", path))
    path = os.path.join(out, "demo-transcript.json")
    doc = demo_summary.transcript(summary, truth, scenario, [t for _, t in result.stderr])
    doc["stand_in"] = result.to_json()
    with open(path, "w") as f:
        json.dump(doc, f)
    paths.append(("transcript:", path))
    for cam, log in logs.items():
        if os.path.exists(log):
            dest = os.path.join(out, os.path.basename(log))
            shutil.copy(log, dest)
            paths.append((f"truth {cam}:", dest))
    for action in scenario.get("actions", []):
        # The film's shots (a part of the screen) go into the film, not out one by one.
        shot = action.get("screenshot") if "rect" not in action else None
        dest = os.path.join(out, "demo-" + os.path.basename(shot)) if shot else None
        if dest and os.path.exists(shot):
            shutil.copy(shot, dest)
            paths.append(("screen:", dest))
        elif dest and os.path.exists(dest):
            os.remove(dest)     # an old run's screen must not pass for this one's
    path = os.path.join(out, "demo-plot.png")
    try:
        demo_plot.write_plot(demo_plot.series(summary, truth), path)
        paths.append(("plot:", path))
    except demo_plot.PlotUnavailable as e:
        if os.path.exists(path):
            os.remove(path)     # an old run's picture must not pass for this one's
        paths.append(("plot:", f"not drawn: {e}"))
    return paths


def write_film_outputs(out: str, shots, redraws, origin, labels, scenario) -> list:
    """The film, its stills and the registration plot; an old run's are removed first,
    so none of them can pass for this run's."""
    for name in os.listdir(out):
        if name.startswith("demo-still-") or name in (demo_film.FILM, demo_film.PLOT):
            os.remove(os.path.join(out, name))
    if not shots:
        return []
    paths = []
    # After Fit View at rest, moving while camera 0's room is dimmed, moving once its
    # light is back, and after the switch to the second camera.
    fit = max((a["at_ms"] for a in scenario.get("actions", []) if a.get("command") == 104),
              default=0) / 1000.0
    switch = min((a["at_ms"] for a in scenario.get("actions", []) if "select" in a),
                 default=None)
    stills = {"fit-view": fit + 1.0, "dim-room": fit + 4.0, "moving": fit + 7.0}
    if switch is not None:
        stills["camera1"] = switch / 1000.0 + 5.0
    try:
        paths += demo_film.write_film(shots, out, redraws, origin or 0.0, labels, stills)
    except demo_film.FilmUnavailable as e:
        paths.append(("film:", f"not made: {e}"))
    if redraws:
        path = os.path.join(out, demo_film.PLOT)
        try:
            demo_film.write_plot(redraws, origin, labels, path)
            paths.append(("reg. plot:", path))
        except demo_film.FilmUnavailable as e:
            paths.append(("reg. plot:", f"not drawn: {e}"))
    return paths


def main(argv: Optional[Sequence[str]] = None) -> int:
    p = argparse.ArgumentParser(
        description="Run the tool on the demo scenario, watch it live, and hold its poses"
                    " against the virtual cameras' truth.",
        epilog="The stand-in's answer options change how the script answers, e.g."
               " --delay-ms 300 slows the cam lines down.")
    p.add_argument("--tool", default=os.path.join(REPO, "build", "src", "quorvel"),
                   help="the quorvel binary (default: build/src/quorvel)")
    p.add_argument("--key", default="ff00ff", help="colour key in hex (default ff00ff)")
    p.add_argument("--scenario", default=os.path.join(HERE, "scenarios", "demo.json"),
                   help="scenario template (default: companion/scenarios/demo.json)")
    p.add_argument("--data", default=os.path.join(REPO, "data"),
                   help="folder with Quorvel.ini and Data/ (default: data/)")
    p.add_argument("--out", help="where the summary, transcript and plot go (default: build/demo,"
                                 " with --wine build/demo-wine)")
    p.add_argument("--run-dir", help="the tool's working directory (default: a fresh one,"
                                     " removed afterwards)")
    p.add_argument("--keep-run", action="store_true", help="keep the fresh working directory")
    p.add_argument("--timeout", type=float, default=60.0, help="kill the tool after this (s)")
    p.add_argument("--wine", action="store_true",
                   help="run the real quorvel.exe under Wine on a virtual screen, on our virtual camera,"
                        " and save a screenshot half way (needs the Windows build)")
    p.add_argument("--win-build", default=os.path.join(REPO, "build-win"),
                   help="the Windows build for --wine (default: build-win)")
    p.add_argument("--screenshot-at", type=float, default=9.0,
                   help="with --wine: seconds after the first cam line to take the screenshot (default 9)")
    p.add_argument("--script", action="store_true",
                   help="run Quorvel.py on the stand-in poser module in place of the stand-in"
                        " peer; the summary adds Poser's camera against the truth")
    p.add_argument("--no-film", action="store_true",
                   help="take no screenshots for the film of the run")
    p.add_argument("--video", choices=("latest", "tracked"),
                   help="write [DISPLAY] video=... into the run's Quorvel.ini (tracked: the video"
                        " shows the frame whose pose was sent) and a [LOG] file, and add the"
                        " key's compositions and their cost to the summary")
    standin.add_behaviour_options(p)
    p.add_argument("extra", nargs="*", help=argparse.SUPPRESS)
    o = p.parse_args(argv)
    if o.out is None:
        o.out = os.path.join(REPO, "build", "demo-wine" if o.wine else "demo")
    if o.wine and o.script:
        p.error("--wine runs the real exe with the stand-in peer; --script is for the POSIX build")
    if o.wine:
        return run(o)
    if not os.access(o.tool, os.X_OK):
        p.error(f"{o.tool} is not an executable; build it first (scripts/demo does)")
    return run(o)


if __name__ == "__main__":
    sys.exit(main())
