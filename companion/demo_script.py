"""The demo with Quorvel.py in place of the stand-in peer.

The script runs as Poser would run it, on the stand-in `poser` module of the tests
(tests/script/poser_host.py, without a wx window, so on its fallback loop).  It starts
the tool from the demo's working directory, which therefore also holds the tool (a
link to the built one) and the script's settings file.  The lines reach the live view
through the script's log, which has every line with the time it arrived; the stand-in
records Poser's camera at every redraw.
"""

from __future__ import annotations

import dataclasses
import json
import os
import subprocess
import sys
import threading
import time
from typing import Optional

import demo_view
import standin

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
SCRIPT = os.path.join(HERE, "Quorvel.py")
HOST = os.path.join(REPO, "tests", "script", "poser_host.py")


@dataclasses.dataclass
class ScriptResult:
    """What the demo reads from a run, as it reads it from the stand-in's Result."""
    exit_code: Optional[int]
    timed_out: bool
    exited_at: Optional[float]
    stderr: list                  # (seconds since start, line)
    host_out: str
    record: Optional[dict]
    poser_worlds: Optional[list]  # Poser's camera at the redraw of each cam line
    poser_draws: Optional[list] = None     # those redraws: time, camera, focal, frame width
    tool_started: Optional[float] = None   # Unix time the script started the tool

    @property
    def boxes(self) -> list:
        return [t for _, t in self.stderr if standin.BOX_LINE.match(t)]

    def to_json(self) -> dict:
        session = (self.record or {}).get("session")
        return {"exit_code": self.exit_code, "timed_out": self.timed_out,
                "exited_at_ms": None if self.exited_at is None else round(self.exited_at * 1000),
                "boxes": self.boxes, "stderr": [t for _, t in self.stderr],
                "script": session, "script_output": self.host_out.splitlines()}


class LogLines:
    """The "line ..." entries the script appends to its log, as they come."""

    def __init__(self, path: str, started: float, on_line):
        self.tail = demo_view.LogTail(path)
        self.started, self.on_line = started, on_line
        self.tool_started: Optional[float] = None

    def poll(self):
        for entry in self.tail.new_lines():
            stamp, _, text = entry.partition(b" ")
            if text.startswith(b"started ") and self.tool_started is None:
                self.tool_started = float(stamp)
            if text.startswith(b"line "):
                unix = float(stamp)
                self.on_line(text[5:] + b"\r\n", unix - self.started, unix)


def write_settings(run_dir: str, tool: str, key: str, extra: Optional[dict] = None) -> tuple:
    """The script's settings beside the tool, with any extra ones; returns (settings
    file, log file)."""
    link = os.path.join(run_dir, "quorvel")
    if not os.path.exists(link):
        os.symlink(os.path.abspath(tool), link)
    log = os.path.join(run_dir, "script.log")
    path = os.path.join(run_dir, "Quorvel-script.ini")
    with open(path, "w") as f:
        f.write(f"tool = {link}\nkey = {key}\nlog = {log}\nlog_lines = on\n"
                "events = loop\npoll_ms = 5\n")
        for name, value in (extra or {}).items():
            f.write(f"{name} = {value}\n")
    return path, log


def session_draws(record: Optional[dict]) -> Optional[list]:
    """The redraws of the cam lines (as session_worlds), with their times and lenses."""
    if record is None:
        return None
    draws = [e for e in record["events"] if e["kind"] == "draw"]
    return [{"t": d["t"], "world": d["world"], "focal": d["focal"],
             "frame_width": d["frame_width"]} for d in draws[1:-1]]


def session_worlds(record: Optional[dict]) -> Optional[list]:
    """The camera at each cam line's redraw: every redraw but the first, which shows
    the key, and the last, which shows the scene put back."""
    if record is None:
        return None
    draws = [e for e in record["events"] if e["kind"] == "draw"]
    return [d["world"] for d in draws[1:-1]]


def run(tool: str, key: str, run_dir: str, scenario: str, timeout: float,
        on_line, view_file: Optional[str] = None, script: str = SCRIPT,
        settings: Optional[dict] = None) -> ScriptResult:
    settings, log = write_settings(run_dir, tool, key, settings)
    record_path = os.path.join(run_dir, "record.json")
    env = dict(os.environ, QUORVEL_SIM=scenario, QUORVEL_SCRIPT_INI=settings,
               PYTHONDONTWRITEBYTECODE="1")
    started = time.time()
    proc = subprocess.Popen(
        [sys.executable, HOST, "--script", script, "--record", record_path,
         "--timeout", str(timeout)] + (["--view", view_file] if view_file else []),
        cwd=run_dir, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE, start_new_session=True)
    stderr, out = [], []

    def read_err():
        for raw in iter(proc.stderr.readline, b""):
            stderr.append((time.time() - started, raw.decode("utf-8", "replace").rstrip("\r\n")))

    def read_out():
        out.append(proc.stdout.read().decode("utf-8", "replace"))

    readers = [threading.Thread(target=read_err, daemon=True),
               threading.Thread(target=read_out, daemon=True)]
    for r in readers:
        r.start()
    lines = LogLines(log, started, on_line)
    timed_out = False
    while proc.poll() is None:
        lines.poll()
        if time.time() - started > timeout + 15:
            timed_out = True
            os.killpg(proc.pid, 9)
            proc.wait()
        time.sleep(0.05)
    exited_at = time.time() - started
    lines.poll()
    for r in readers:
        r.join(5)
    proc.stdout.close()
    proc.stderr.close()
    record = None
    if os.path.exists(record_path):
        with open(record_path) as f:
            record = json.load(f)
    session = (record or {}).get("session") or {}
    return ScriptResult(session.get("exit_code"), timed_out or bool((record or {}).get("timed_out")),
                        exited_at, stderr, "".join(out), record, session_worlds(record),
                        session_draws(record), lines.tool_started)

