"""What the Wine suite shares: the prepared prefixes, the user-playing driver, the Poser
stand-in, and cases run on both Windows at once, the real one under Wine and our POSIX
layer, so every case shows that the two agree.

A case is one run of the tool as the script starts it: a command line, a settings file
and Data folder in a fresh working directory, a desktop of Poser-like windows, what the
peer does, and what the user does.  Under Wine the user is winapps/robot (its steps are
listed in robot.cpp); on the POSIX layer the same user is a list of scenario actions.
"""

import concurrent.futures
import dataclasses
import itertools
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from typing import Optional

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.environ.get("QUORVEL_REPO") or os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

import e2e_support  # noqa: E402
import standin  # noqa: E402
from e2e_support import (DATA_FILES, GOOD_INI, POSER_DESKTOP, QUIT, ZERO_ANIM,  # noqa: E402,F401
                         Behaviour, poser, window)

WINE = "/usr/lib/wine/wine64"
WIN_BUILD = os.environ.get("QUORVEL_WIN_BUILD_DIR", "")
STATE = os.environ.get("QUORVEL_WINE_STATE", "")
EXE = os.path.join(WIN_BUILD, "src", "quorvel.exe")
ROBOT = os.path.join(WIN_BUILD, "winapps", "robot", "robot.exe")
POSER_STANDIN = os.path.join(WIN_BUILD, "winapps", "poser_standin", "poser_standin.exe")

# The anim line of data/Quorvel.ini, the sample settings a new user starts with.
SAMPLE_INI_PATH = os.path.join(REPO, "data", "Quorvel.ini")

# The system device enumerator lists the devices of a category from this key.
VIDEO_INPUT_CATEGORY = "{860BB310-5D01-11d0-BD3B-00A0C911CE86}"
# A class that Wine registers and that makes a filter: a device of this class gets past
# the camera's own binding.
NULL_RENDERER = "{C1F400A4-3F08-11d3-9F0B-006008039E37}"
# A class nobody registers.
UNREGISTERED = "{7D0C6E1A-51B2-4C4E-9E7B-0A11CE0FFEE0}"

CAMERA_NOT_FOUND = "[Quorvel] PC camera not found"

# The robot's exit code and line when the run could not be had at all (the desktop,
# the Poser stand-in or the tool's process refused): the tool never ran.
ROBOT_NOT_STARTED = 125
NOT_STARTED_LINE = "robot: the run did not start: "
# How often such a run is made in all before the case is given up as broken machinery.
RUN_ATTEMPTS = 3
# What the robot may spend before the tool starts, waiting out a slow desktop and
# retrying refused starts; counted beside the case's own time-out.
START_ALLOWANCE_S = 60


class HarnessError(Exception):
    """The Wine suite's own machinery failed, not the tool: the test errs, it does
    not fail, and the message says which part."""


def dos_path(path):
    """The same file as a Windows program in the prefix names it (Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def load_state():
    """Where the set-up fixture put the display and the prefixes; a run without them is
    a broken run, not a skipped one."""
    for path, what in ((EXE, "quorvel.exe"), (ROBOT, "robot.exe"), (POSER_STANDIN, "poser_standin.exe")):
        if not os.path.exists(path):
            raise RuntimeError(f"{what} is not built: {path} (QUORVEL_WIN_BUILD_DIR={WIN_BUILD!r})")
    state_file = os.path.join(STATE, "state.json")
    if not os.path.exists(state_file):
        raise RuntimeError(f"the Wine suite's set-up did not run: no {state_file}")
    with open(state_file) as f:
        return json.load(f)


@dataclasses.dataclass
class Device:
    """One entry of the video input category: None leaves that value out."""
    name: Optional[str] = "Wine Camera"
    clsid: Optional[str] = NULL_RENDERER


class Prefix:
    def __init__(self, path, display, tmpdir):
        self.path = path
        self.display = display
        self.tmpdir = tmpdir

    def env(self):
        """Wine's environment for this prefix; TMPDIR is where its wine server listens."""
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL_")}
        env.update(WINEPREFIX=self.path, DISPLAY=f":{self.display}", WINEDEBUG="-all",
                   TMPDIR=self.tmpdir)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def import_registry(self, lines):
        """Imports registry lines (a .reg file's body) with regedit."""
        text = "Windows Registry Editor Version 5.00\r\n\r\n" + "\r\n".join(lines) + "\r\n"
        with tempfile.TemporaryDirectory(prefix="quorvel-wine-reg-") as scratch:
            path = os.path.join(scratch, "import.reg")
            with open(path, "w", encoding="utf-16", newline="") as f:
                f.write(text)
            # regedit has been seen to give 1 on a loaded machine for a file that the
            # next run imports: it is run again, at most three times in all, and every
            # retry is reported. Importing the same lines twice leaves the same keys.
            for attempt in range(1, RUN_ATTEMPTS + 1):
                done = subprocess.run([WINE, "regedit", "/S", dos_path(path)], env=self.env(),
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                if done.returncode == 0:
                    return
                if attempt < RUN_ATTEMPTS:
                    print(f"regedit in {self.path} gave {done.returncode} ({done.stderr!r}); "
                          f"retry {attempt} of {RUN_ATTEMPTS - 1}", file=sys.stderr)
        raise HarnessError(f"the Wine harness, not the tool, failed: regedit in {self.path} gave "
                           f"{done.returncode} {RUN_ATTEMPTS} times; stderr: {done.stderr!r}")

    def set_cameras(self, devices):
        """Makes the camera list exactly these devices, in this order."""
        key = f"HKEY_CLASSES_ROOT\\CLSID\\{VIDEO_INPUT_CATEGORY}\\Instance"
        lines = [f"[-{key}]", f"[{key}]"]
        for n, d in enumerate(devices):
            # The enumerator lists the keys in name order.
            lines.append(f"[{key}\\device{n:02d}]")
            if d.clsid is not None:
                lines.append(f'"CLSID"="{d.clsid}"')
            if d.name is not None:
                escaped = d.name.replace("\\", "\\\\").replace('"', '\\"')
                lines.append(f'"FriendlyName"="{escaped}"')
        self.import_registry(lines)


def layout(desktop):
    """The Poser stand-in's layout file for a desktop in the POSIX scenario's form."""
    lines, names = [], {}

    def number(id_):
        if id_ is None:
            return 0
        if isinstance(id_, int):
            return id_
        return names.setdefault(id_, 1000 + len(names))

    def walk(w, depth):
        l, t, r, b = w.get("rect", (0, 0, 0, 0))
        lines.append(f"{depth} {number(w.get('id'))} {l} {t} {r} {b} {w['class']}\t{w.get('title', '')}")
        for c in w.get("children", ()):
            walk(c, depth + 1)

    for w in desktop:
        walk(w, 0)
    return "".join(line + "\n" for line in lines)


@dataclasses.dataclass
class Case:
    """One run, described once for both Windows."""
    name: str
    args: Optional[list] = None          # the whole command line, "{port}" the peer's port
    key: str = "ff00ff"
    ini: Optional[str] = GOOD_INI        # None: no settings file; bytes: exactly these
    data: tuple = DATA_FILES             # the files of the Data folder
    desktop: Optional[list] = None       # None: POSER_DESKTOP
    behaviour: Optional[Behaviour] = None
    steps: tuple = ()                    # the robot's steps under Wine
    box_ms: int = 0                      # how long the robot leaves each box open
    actions: tuple = ()                  # the same user on the POSIX layer
    dismiss_after_ms: Optional[int] = None
    posix_cameras: tuple = ()            # the POSIX machine's cameras
    faults: tuple = ()                   # the POSIX machine's failing calls
    timeout: float = 30
    wine_env: Optional[dict] = None      # more of the environment under Wine
    installed: Optional[str] = None      # run this folder's quorvel.exe in that folder, as
                                         # unpacked from the release, instead of the build's


_desktops = itertools.count(1)
_desktops_lock = threading.Lock()


def desktop_name():
    with _desktops_lock:
        return f"quorvel-{os.getpid()}-{next(_desktops)}"


class WineResult:
    """The stand-in's result of a Wine run, with what the robot reported."""

    def __init__(self, result, seconds):
        self.__dict__.update(result.__dict__)
        self.result = result
        self.seconds = seconds
        self.events = result.stdout.decode("utf-8", "replace").splitlines()

    def __getattr__(self, name):
        return getattr(self.result, name)

    @property
    def owners(self):
        """The owner of each box in order: the owner's class name, or "none"."""
        return [e.split()[2].split("=", 1)[1] for e in self.events if e.startswith("box ")]

    @property
    def robot_lines(self):
        """The robot's own reports: retries, and why a run did not start."""
        return [text for _, text in self.result.stderr if text.startswith("robot: ")]

    @property
    def not_started(self):
        """Why the robot could not start the run, or None when the tool ran. Only
        with the robot's exit code: a tool whose output held the line would not pass."""
        # A robot that ran reports the tool's end ("exit N") or its own trouble; with
        # neither, and a failure code, Wine never ran the robot at all (seen on a
        # loaded machine: code 1 within a quarter of a second, not a line written).
        if self.exit_code not in (0, None) and not self.robot_lines and not self.lines_starting("exit"):
            return f"Wine did not run the robot (exit code {self.exit_code}, no report of the robot's)"
        if self.exit_code != ROBOT_NOT_STARTED:
            return None
        for line in self.robot_lines:
            if line.startswith(NOT_STARTED_LINE):
                return line[len(NOT_STARTED_LINE):]
        return None

    def lines_starting(self, word):
        return [e[len(word) + 1:] for e in self.events if e.split(" ", 1)[0] == word]


class WineTestCase(unittest.TestCase):
    """Runs cases on the real tool under Wine and on the POSIX build, side by side."""

    prefix_name = "main"
    workers = 4

    @classmethod
    def setUpClass(cls):
        state = load_state()
        display = state.get("displays", {}).get(cls.prefix_name, state["display"])
        cls.prefix = Prefix(state["prefixes"][cls.prefix_name], display,
                            os.path.join(STATE, "tmp"))
        if not e2e_support.TOOL or not os.access(e2e_support.TOOL, os.X_OK):
            raise RuntimeError("QUORVEL_TOOL does not name the POSIX build's quorvel")
        cls.posix = e2e_support.ToolTestCase("run")

    # ---- one side ------------------------------------------------------------------

    def run_wine(self, case):
        """The case under Wine. A run the robot could not start (the tool never ran)
        is made again a bounded number of times, and every retry is reported."""
        for attempt in range(1, RUN_ATTEMPTS + 1):
            result = self.run_wine_once(case)
            for line in result.robot_lines:
                print(f"case {type(self).__name__}.{case.name}: {line}", file=sys.stderr)
            if not result.not_started:
                return result
            why = result.not_started
            if attempt < RUN_ATTEMPTS:
                print(f"case {type(self).__name__}.{case.name}: the Wine harness could not start the run "
                      f"({why}); retry {attempt} of {RUN_ATTEMPTS - 1}", file=sys.stderr)
        raise HarnessError(f"the Wine harness, not the tool, failed: {RUN_ATTEMPTS} runs of "
                           f"{case.name!r} could not start ({why}); stderr: {result.stderr}, "
                           f"robot: {result.events}")

    def run_wine_once(self, case):
        desktop = POSER_DESKTOP if case.desktop is None else case.desktop
        with tempfile.TemporaryDirectory(prefix="quorvel-wine-") as scratch:
            if case.installed:
                cwd, exe = case.installed, os.path.join(case.installed, "quorvel.exe")
            else:
                cwd, exe = os.path.join(scratch, "run"), EXE
                os.mkdir(cwd)
                e2e_support.install(cwd, case.ini, case.data)
            layout_file = os.path.join(scratch, "layout.txt")
            with open(layout_file, "w") as f:
                f.write(layout(desktop))
            launcher = [WINE, ROBOT, "--desktop", desktop_name(),
                        "--poser", dos_path(POSER_STANDIN), dos_path(layout_file), case.key,
                        "--box-ms", str(case.box_ms), "--timeout", str(int(case.timeout)),
                        *" ".join(case.steps).split(), "--"]
            began = time.monotonic()
            env = self.prefix.env()
            env.update(case.wine_env or {})
            result = standin.run_tool(dos_path(exe), key=case.key, args=case.args, cwd=cwd,
                                      env=env, behaviour=case.behaviour,
                                      timeout=case.timeout + 15 + START_ALLOWANCE_S, launcher=launcher)
            seconds = time.monotonic() - began
        self.assertFalse(result.timed_out, f"the robot did not end: {result.stderr}")
        return WineResult(result, seconds)

    def run_posix(self, case):
        scenario = e2e_support.scenario(
            desktop=POSER_DESKTOP if case.desktop is None else case.desktop,
            actions=case.actions, faults=case.faults, dismiss_after_ms=case.dismiss_after_ms,
            cameras=case.posix_cameras)
        return self.posix.run_tool(ini=case.ini, data=case.data, scenario_=scenario, key=case.key,
                                   args=case.args, behaviour=case.behaviour, timeout=case.timeout + 15)

    # ---- both sides ----------------------------------------------------------------

    def before_wine_case(self, case):
        """Set what the case needs in the prefix; cases with such needs run one by one."""

    def run_both(self, cases, serial_wine=False):
        """Runs every case on both Windows, as many at once as is safe, and yields
        (case, posix result, wine result) in order."""
        def wine(case):
            self.before_wine_case(case)
            return self.run_wine(case)

        with concurrent.futures.ThreadPoolExecutor(max_workers=self.workers) as pool:
            posix = [pool.submit(self.run_posix, c) for c in cases]
            if serial_wine:
                wines = [wine(c) for c in cases]
            else:
                wines = [f.result() for f in [pool.submit(wine, c) for c in cases]]
            posix = [f.result() for f in posix]
        for case, p, w in zip(cases, posix, wines):
            print(f"case {type(self).__name__}.{case.name}: wine {w.seconds:.2f} s, "
                  f"posix {p.exited_at:.2f} s", file=sys.stderr)
        yield from zip(cases, posix, wines)

    def first_box_at(self, side):
        """When the side's first box opened; a side without a box fails here, with its
        output, rather than breaking the test at an empty list."""
        if not side.box_times:
            self.fail(f"no box opened: {side.stderr}")
        return side.box_times[0]

    def assertSide(self, result, boxes, received, exit_code):
        self.assertEqual(result.boxes, boxes, f"stderr: {result.stderr}")
        self.assertEqual(result.received, received, f"stderr: {result.stderr}")
        self.assertEqual(result.exit_code, exit_code, f"stderr: {result.stderr}")
        self.assertLessEqual(len(result.connections), 1, "the tool connected more than once")
        self.assertLessEqual(result.received.count(QUIT), 1, "more than one quit line")

    def assertBoth(self, posix, wine, boxes, received, exit_code):
        """The boxes in order, the bytes the script got and the exit code, the same on
        both Windows and as expected."""
        with self.subTest(side="posix"):
            self.assertSide(posix, boxes, received, exit_code)
        with self.subTest(side="wine"):
            self.assertSide(wine, boxes, received, exit_code)

    def check(self, cases, boxes, received, exit_code, **kwargs):
        """Every case gives the same boxes, bytes and code on both."""
        for case, posix, wine in self.run_both(cases, **kwargs):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, boxes, received, exit_code)
