"""What the script's tests share: an installation of the tool in a fresh folder, the
script's settings file, a virtual X server for Poser's wx window, and runs of
Quorvel.py inside the stand-in host, with what they left behind."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.environ.get("QUORVEL_REPO") or os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "companion"))
sys.path.insert(0, HERE)

import pose_truth  # noqa: E402

TOOL = os.environ.get("QUORVEL_TOOL", "")
SCRIPT = os.path.join(REPO, "companion", "Quorvel.py")
HOST = os.path.join(HERE, "poser_host.py")
FAKE_TOOL = os.path.join(REPO, "tests", "e2e", "fake_tool.py")
DEMO_SCENARIO = os.path.join(REPO, "companion", "scenarios", "demo.json")
BOX_LINE = re.compile(r"^\[[^\]]*\] ")
SYSTEM_PYTHON = "/usr/bin/python3"


def wx_python():
    """A python3 that has wxPython: Debian's, where python3-wxgtk4.0 installs it."""
    for python in (sys.executable, SYSTEM_PYTHON):
        if os.access(python, os.X_OK) and subprocess.run(
                [python, "-c", "import wx"], capture_output=True).returncode == 0:
            return python
    return None


def import_script():
    """Quorvel.py as a module, without running it."""
    import importlib.util
    spec = importlib.util.spec_from_file_location("quorvel_script_under_test", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class VirtualDisplay(object):
    """An Xvfb of our own; -displayfd lets it pick a free display number."""

    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


def orbit_scenario(quit_ms=3500, scene=None, camera=0):
    """The demo's camera on its own, Quit clicked after quit_ms."""
    with open(DEMO_SCENARIO) as f:
        s = json.load(f)
    s["cameras"] = [s["cameras"][camera]]
    if scene is not None:
        s["cameras"][0]["scene"] = scene
    s["actions"] = [a for a in s["actions"] if "select" not in a and a.get("command") != 105]
    s["actions"].append({"at_ms": quit_ms, "command": 105})
    return s


INI = ("[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=%s\r\n"
       "[ANIMATION]\r\nmin=%s\r\nmax=%s\r\nstep=%s\r\nyoyo=%s\r\n")


class Install(object):
    """A folder as a user's installation has it: the tool (a link to the built one,
    or any program standing in for it), Quorvel.ini and Data/, and the script's own
    settings file.  The scenario's truth log goes there too."""

    def __init__(self, tool=None, ini=None, scenario=None, settings=None, tool_text=None):
        self.dir = tempfile.mkdtemp(prefix="quorvel-script-")
        self.tool = os.path.join(self.dir, "quorvel")
        if tool_text is not None:
            with open(self.tool, "w") as f:
                f.write(tool_text)
            os.chmod(self.tool, 0o755)
        else:
            os.symlink(os.path.abspath(tool or TOOL), self.tool)
        if ini is not None:
            with open(os.path.join(self.dir, "Quorvel.ini"), "w", newline="") as f:
                f.write(ini)
        shutil.copytree(os.path.join(REPO, "data", "Data"), os.path.join(self.dir, "Data"))
        self.truth_log = os.path.join(self.dir, "truth.log")
        self.scenario = None
        if scenario is not None:
            for cam in scenario.get("cameras", []):
                cam["truth_log"] = self.truth_log
            self.scenario = os.path.join(self.dir, "scenario.json")
            with open(self.scenario, "w") as f:
                json.dump(scenario, f)
        self.log = os.path.join(self.dir, "script.log")
        values = {"tool": self.tool, "log": self.log, "log_lines": "on", "poll_ms": "10"}
        values.update(settings or {})
        if values.get("record") == "on" and "takes" not in values:
            values["takes"] = os.path.join(self.dir, "takes")
        self.settings = os.path.join(self.dir, "Quorvel-script.ini")
        with open(self.settings, "w") as f:
            f.write("# written by the tests\n")
            for k, v in values.items():
                f.write("%s = %s\n" % (k, v))

    def truth(self):
        if not os.path.exists(self.truth_log):
            return []
        return pose_truth.read_truth_log(self.truth_log)

    def log_lines(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class HostRun(object):
    def __init__(self, install, record, stdout, stderr, returncode, timed_out):
        self.install = install
        self.record = record
        self.stdout = stdout
        self.stderr = stderr
        self.returncode = returncode
        self.timed_out = timed_out
        self.boxes = [l for l in stderr.splitlines() if BOX_LINE.match(l)]
        self.log = install.log_lines()
        self.session = (record or {}).get("session")
        self.events = (record or {}).get("events", [])

    def of_kind(self, kind):
        return [e for e in self.events if e["kind"] == kind]

    def tool_pid(self):
        for line in self.log:
            m = re.search(r"\(process (\d+)\)", line)
            if m:
                return int(m.group(1))
        return None

    def messages(self):
        return [e["text"] for e in self.of_kind("message")]


# What GTK says when it could not open the display; it then aborts the process.
NO_DISPLAY = ("wxEntryStart failed", "Unable to access the X Display",
              "without a display connection")


def run_host(install, wx_display=None, host_args=(), env=None, timeout=60, python=None):
    """Runs the script in the host; wx_display names the X display for a Poser with a
    wx window, None for one without.  The host gets its own process group, so a run
    that hangs is ended together with whatever it started.

    With several virtual X servers starting and stopping on the machine, now and then
    a GTK client is refused its display and aborts in wx.App(), before the script
    runs; such a run is tried again (at most three times), as nothing has happened."""
    for _ in range(3):
        run = _run_host_once(install, wx_display, host_args, env, timeout, python)
        if not (wx_display and run.record is None
                and any(text in run.stderr for text in NO_DISPLAY)):
            break
    return run


def _run_host_once(install, wx_display, host_args, env, timeout, python):
    record = os.path.join(install.dir, "record.json")
    argv = [python or (wx_python() if wx_display else sys.executable), HOST,
            "--script", SCRIPT, "--record", record, "--timeout", str(timeout - 10)]
    if wx_display:
        argv.append("--wx")
    argv += list(host_args)
    child_env = dict(os.environ)
    child_env.update(env or {})
    child_env["QUORVEL_SCRIPT_INI"] = install.settings
    child_env["PYTHONDONTWRITEBYTECODE"] = "1"
    if install.scenario:
        child_env["QUORVEL_SIM"] = install.scenario
    else:
        child_env.pop("QUORVEL_SIM", None)
    if wx_display:
        child_env["DISPLAY"] = wx_display
        child_env.pop("WAYLAND_DISPLAY", None)
    proc = subprocess.Popen(argv, cwd=install.dir, env=child_env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)
    timed_out = False
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
        os.killpg(proc.pid, signal.SIGKILL)
        out, err = proc.communicate()
    doc = None
    if os.path.exists(record):
        with open(record) as f:
            doc = json.load(f)
    return HostRun(install, doc, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"),
                   proc.returncode, timed_out)


def process_gone(pid):
    """True when no process with this id is left (a zombie counts as gone: it has
    ended, and its parent, the host, has ended too)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        return True


class ScriptTestCase(unittest.TestCase):
    """Cleans up its installations; skips when the built tool is not known."""

    needs_tool = True

    @classmethod
    def setUpClass(cls):
        if cls.needs_tool and (not TOOL or not os.access(TOOL, os.X_OK)):
            raise unittest.SkipTest("QUORVEL_TOOL does not name the built quorvel binary")

    def install(self, **kwargs):
        inst = Install(**kwargs)
        self.addCleanup(inst.close)
        return inst

    def assertSceneEqual(self, got, want, where="scene"):
        """Equal, numbers to 1e-9: a dial put back as a key between two others may
        come out one rounding away from the value interpolated there before."""
        if isinstance(want, dict):
            self.assertEqual(sorted(got), sorted(want), where)
            for k in want:
                self.assertSceneEqual(got[k], want[k], "%s.%s" % (where, k))
        elif isinstance(want, list):
            self.assertEqual(len(got), len(want), where)
            for i, (g, w) in enumerate(zip(got, want)):
                self.assertSceneEqual(g, w, "%s[%d]" % (where, i))
        elif isinstance(want, float):
            self.assertAlmostEqual(got, want, delta=1e-9, msg=where)
        else:
            self.assertEqual(got, want, where)

    def assertLeftAsFound(self, run):
        """The scene as before, the tool ended, nothing called from another thread."""
        rec = run.record
        self.assertIsNotNone(rec, run.stderr)
        self.assertSceneEqual(rec["after"], rec["before"])
        self.assertEqual(rec["wrong_thread"], [])
        self.assertFalse(rec["timed_out"], run.log)
        self.assertEqual(run.session["state"], "done")
        pid = run.tool_pid()
        if pid is not None:
            self.assertTrue(process_gone(pid), "the tool is still running")


def expected_frames(low, high, step, yoyo, start, count):
    """The frames a timeline shows on count cam lines, walked one frame at a time."""
    frame, direction, out = start, 1, []
    for _ in range(count):
        if low == high:
            out.append(low)
            continue
        for _ in range(abs(step)):
            d = direction * (1 if step > 0 else -1)
            if low <= frame + d <= high:
                frame += d
            elif yoyo:
                direction = -direction
                frame -= d
            else:
                frame = low if d > 0 else high
        out.append(frame)
    return out
