"""The demo on the real quorvel.exe under Wine, on a virtual screen of its own.

The machine is set up the way the Wine suite sets up its own: an Xvfb display and a
fresh Wine prefix.  The scenario's cameras become devices of our virtual camera
(quorvel_vcam.dll), whose settings file they are written into; the stand-ins for
the classes Wine lacks are registered beside it; the scenario's desktop is laid out
by the Poser stand-in and its actions are played by the user-playing driver.  The
tool is started through the driver exactly as the script starts it."""

from __future__ import annotations

import copy
import json
import os
import subprocess
import sys
import threading
from typing import Optional

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "wine"))

import wine_prefix  # noqa: E402
from wine_support import WINE, dos_path, layout  # noqa: E402

SCREENSHOT = "demo-screenshot.png"


class WineDemo:
    """One demo machine: made by start(), gone after stop()."""

    def __init__(self, win_build: str, state: str):
        self.win_build = os.path.abspath(win_build)
        self.state = state
        self.display = None
        self.prefix = None
        self.notes = []

    def path(self, *parts) -> str:
        return os.path.join(self.win_build, *parts)

    def start(self):
        missing = [p for p in (self.path("src", "quorvel.exe"), self.path("winapps", "vcam", "quorvel_vcam.dll"),
                               self.path("winapps", "standins", "quorvel_standins.dll"),
                               self.path("winapps", "robot", "robot.exe"),
                               self.path("winapps", "poser_standin", "poser_standin.exe"))
                   if not os.path.exists(p)]
        if missing:
            raise RuntimeError("not built: " + ", ".join(missing))
        wine_prefix.setup(self.state, self.win_build, names=("demo",))
        with open(os.path.join(self.state, "state.json")) as f:
            s = json.load(f)
        self.display = s["display"]
        self.prefix = s["prefixes"]["demo"]

    def stop(self):
        wine_prefix.cleanup(self.state)

    def env(self, extra: Optional[dict] = None) -> dict:
        env = wine_prefix.wine_env(self.prefix, self.display, self.state)
        env.update(extra or {})
        return env

    def install_cameras(self, scenario: dict, run_dir: str) -> dict:
        """Writes the scenario's cameras as the virtual camera's settings, their truth
        logs where the POSIX demo has them, registers both DLLs and returns the
        environment the tool runs in."""
        cameras = copy.deepcopy(scenario.get("cameras", []))
        for i, cam in enumerate(cameras):
            if "truth_log" in cam:
                cam["truth_log"] = dos_path(cam["truth_log"])
            if cam.get("format") == "YUY2":
                # Wine has no converter from YUY2 to the grabber's 24-bit RGB, which
                # Windows has (its YUV codec behind the AVI Decompressor).
                cam["format"] = "RGB24"
                self.notes.append(f"camera {i} sends RGB24 instead of YUY2: Wine cannot convert YUY2")
            cam.pop("preview_pin", None)
        settings = os.path.join(run_dir, "quorvel_vcam.json")
        with open(settings, "w") as f:
            json.dump({"cameras": cameras}, f, indent=1)
        env = self.env({"QUORVEL_VCAM_SETTINGS": dos_path(settings),
                        "QUORVEL_STANDINS_LOG": dos_path(os.path.join(run_dir, "standins.log"))})
        for dll in (self.path("winapps", "vcam", "quorvel_vcam.dll"),
                    self.path("winapps", "standins", "quorvel_standins.dll")):
            # Wine's regsvr32 has been seen to fail at random on a loaded machine: up
            # to three tries, each failure said.
            for attempt in range(3):
                done = subprocess.run([WINE, "regsvr32", "/s", dos_path(dll)], env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=120)
                if done.returncode == 0:
                    break
                if attempt == 2:
                    raise RuntimeError(f"regsvr32 {dll} failed: {done.returncode} {done.stderr!r}")
                print(f"demo: regsvr32 {dll} gave {done.returncode}; trying again", file=sys.stderr)
        return env

    def launcher(self, scenario: dict, run_dir: str, key: str, timeout: float) -> list:
        """The driver's command line: the Poser stand-in with the scenario's desktop,
        and the scenario's actions as the driver's steps."""
        layout_file = os.path.join(run_dir, "layout.txt")
        with open(layout_file, "w") as f:
            f.write(layout(scenario.get("desktop", [])))
        return [WINE, self.path("winapps", "robot", "robot.exe"), "--desktop", "Default",
                "--poser", dos_path(self.path("winapps", "poser_standin", "poser_standin.exe")),
                dos_path(layout_file), key, "--box-ms", str(scenario.get("boxes", {}).get("dismiss_after_ms", 0)),
                "--timeout", str(int(timeout)), *robot_steps(scenario.get("actions", [])), "--"]

    def tool(self) -> str:
        return dos_path(self.path("src", "quorvel.exe"))

    def check_switch(self, scenario: dict, truth: dict):
        """Says so when the user switched cameras and only the first one ever filmed:
        Wine 8.0's device enumerator answers Skip without moving, so the tool's
        switch rebuilds its graph on the first device whatever was chosen."""
        chosen = {a["select"] for a in scenario.get("actions", []) if "select" in a}
        if any(c > 0 and not truth.get(c) for c in chosen) and truth.get(0):
            self.notes.append("the switch rebuilt the graph on camera 0: Wine's device enumerator does not skip"
                              " to the chosen device (Windows does)")

    def screenshot_after(self, seconds: float, path: str) -> threading.Timer:
        """Saves the whole screen as PNG once `seconds` have passed."""
        def shoot():
            env = dict(os.environ, DISPLAY=f":{self.display}")
            try:
                done = subprocess.run(["import", "-window", "root", path], env=env, capture_output=True, timeout=60)
                if done.returncode != 0:
                    self.notes.append(f"screenshot failed: {done.stderr.decode(errors='replace').strip()}")
            except (OSError, subprocess.TimeoutExpired) as e:
                self.notes.append(f"screenshot failed: {e}")
        timer = threading.Timer(seconds, shoot)
        timer.daemon = True
        timer.start()
        return timer


def robot_steps(actions: list) -> list:
    """The scenario's actions as the driver's steps: after the dialog shows, each at
    its time."""
    steps, now = ["dialog"], 0
    # Screenshots are taken of the real screen instead (see screenshot_after).
    for a in sorted((a for a in actions if "screenshot" not in a), key=lambda a: a.get("at_ms", 0)):
        at = int(a.get("at_ms", 0))
        if at > now:
            steps.append(f"sleep {at - now}")
            now = at
        if "move" in a:
            steps.append("move {} {} {} {} {}".format(a["move"], *a["rect"]))
        elif "command" in a:
            steps.append(f"click {a['command']}")
        elif "select" in a:
            steps.append(f"select {a['select']}")
        elif "destroy" in a:
            steps.append(f"destroy {a['destroy']}")
        else:
            raise ValueError(f"the Wine demo cannot play the action {a}")
    return [w for s in steps for w in s.split()]
