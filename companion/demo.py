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
from typing import Optional, Sequence

import demo_plot
import demo_script
import demo_summary
import demo_view
import pose_truth
import standin

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


def prepare_run(run_dir: str, template: str, data_dir: str) -> tuple:
    """The tool's working directory as an installation has it, and the scenario with a
    truth log per rendered camera.  Returns (scenario path, scenario, {camera: log})."""
    shutil.copy(os.path.join(data_dir, "Quorvel.ini"), run_dir)
    shutil.copytree(os.path.join(data_dir, "Data"), os.path.join(run_dir, "Data"))
    with open(template) as f:
        scenario = json.load(f)
    logs = {}
    for i, cam in enumerate(scenario.get("cameras", [])):
        if "images" in cam:
            continue        # a folder of images has no known pose
        logs[i] = os.path.join(run_dir, f"truth-camera{i}.log")
        cam["truth_log"] = logs[i]
    path = os.path.join(run_dir, "scenario.json")
    with open(path, "w") as f:
        json.dump(scenario, f, indent=1)
    return path, scenario, logs


def received_lines(view_lines: list) -> list:
    return [demo_summary.Received(line.decode("latin-1").rstrip("\r\n"), at, unix)
            for line, at, unix in view_lines]


def run(o: argparse.Namespace) -> int:
    os.makedirs(o.out, exist_ok=True)
    run_dir = o.run_dir or tempfile.mkdtemp(prefix="quorvel-demo-")
    os.makedirs(run_dir, exist_ok=True)
    try:
        scenario_path, scenario, logs = prepare_run(run_dir, o.scenario, o.data)
        cameras = demo_summary.cameras_of(scenario)
        view = demo_view.LiveView(sys.stdout, logs, demo_view.labels_of(cameras))
        got = []

        def on_line(line, at, unix):
            got.append((line, at, unix))
            view.on_line(line, at, unix)

        behaviour = standin.behaviour_from(o)
        print(f"demo: {o.tool} {o.key}, working directory {run_dir}")
        print(f"demo: scenario {o.scenario}: " + ", ".join(
            f"camera {k} {v.name} {v.width}x{v.height}" for k, v in cameras.items()))
        sys.stdout.flush()
        view.start()
        try:
            if o.script:
                result = demo_script.run(o.tool, o.key, run_dir, scenario_path, o.timeout,
                                         on_line)
            else:
                result = standin.run_tool(
                    o.tool, key=o.key, extra_args=o.extra, cwd=run_dir, scenario=scenario_path,
                    behaviour=behaviour, port=o.port, timeout=o.timeout, on_line=on_line,
                    signal_after_line=None if o.sigterm_after is None
                    else (signal.SIGTERM, o.sigterm_after))
        finally:
            view.stop()

        truth = {cam: pose_truth.read_truth_log(path) if os.path.exists(path) else []
                 for cam, path in logs.items()}
        summary = demo_summary.summarise(
            received_lines(got), truth, cameras, result.exit_code, result.boxes,
            result.exited_at, result.timed_out)
        if o.script:
            summary.poser_worlds, summary.truth = result.poser_worlds, truth
        others = [t for _, t in result.stderr if not standin.BOX_LINE.match(t)]
        text = summary.text()
        print()
        print(text)
        if others:
            print("\nthe tool's other messages:\n  " + "\n  ".join(others))
        if o.script:
            print("\nthe script's messages:\n  " + "\n  ".join(result.host_out.splitlines()))

        paths = write_outputs(o.out, summary, truth, scenario, result, logs)
        print()
        for what, path in paths:
            print(f"{what:<11} {path}")
        code = result.exit_code
        return code if code is not None and code >= 0 else 2
    finally:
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
    path = os.path.join(out, "demo-plot.png")
    try:
        demo_plot.write_plot(demo_plot.series(summary, truth), path)
        paths.append(("plot:", path))
    except demo_plot.PlotUnavailable as e:
        if os.path.exists(path):
            os.remove(path)     # an old run's picture must not pass for this one's
        paths.append(("plot:", f"not drawn: {e}"))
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
    p.add_argument("--out", default=os.path.join(REPO, "build", "demo"),
                   help="where the summary, transcript and plot go (default: build/demo)")
    p.add_argument("--run-dir", help="the tool's working directory (default: a fresh one,"
                                     " removed afterwards)")
    p.add_argument("--keep-run", action="store_true", help="keep the fresh working directory")
    p.add_argument("--timeout", type=float, default=60.0, help="kill the tool after this (s)")
    p.add_argument("--script", action="store_true",
                   help="run Quorvel.py on the stand-in poser module in place of the stand-in"
                        " peer; the summary adds Poser's camera against the truth")
    standin.add_behaviour_options(p)
    p.add_argument("extra", nargs="*", help=argparse.SUPPRESS)
    o = p.parse_args(argv)
    if not os.access(o.tool, os.X_OK):
        p.error(f"{o.tool} is not an executable; build it first (scripts/demo does)")
    return run(o)


if __name__ == "__main__":
    sys.exit(main())
