"""What the whole-program tests share: where the tool is, a Poser-like desktop, a
settings file in a fresh working directory, and runs of several cases side by side."""

import concurrent.futures
import os
import shutil
import struct
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.environ.get("QUORVEL_REPO") or os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "companion"))

import pose_truth  # noqa: E402
import standin  # noqa: E402
from standin import Behaviour  # noqa: E402,F401

TOOL = os.environ.get("QUORVEL_TOOL", "")

# Settings that get the tool through its start-up: [MARKER] only, so the anim line is
# all zeros.  Windows users write CR LF.
GOOD_INI = "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80.0\r\n"
ZERO_ANIM = b"anim 0 0 0 0\r\n"
QUIT = b"quit\r\n"

DOCUMENT = 30  # id of the document window in POSER_DESKTOP


def window(cls, title, rect=(0, 0, 100, 100), id=None, children=()):
    w = {"class": cls, "title": title, "rect": list(rect), "children": list(children)}
    if id is not None:
        w["id"] = id
    return w


def poser(panel_id=DOCUMENT, rect=(40, 60, 1240, 860), extra_panel_children=()):
    """Poser's main window as the search expects it: the document window is the child
    titled "panel" of a child that also holds a "puiwxsplitter"."""
    return window("wxWindowClassNR", "Poser", (0, 0, 1280, 900), id=10, children=[
        window("wxWindowClass", "toolbar", (0, 0, 1280, 40), id=11),
        window("wxWindowClass", "", (0, 40, 1280, 900), id=20, children=[
            window("wxWindowClass", "puiwxsplitter", (0, 40, 20, 900), id=21),
            *extra_panel_children,
            window("wxWindowClass", "panel", rect, id=panel_id),
        ]),
    ])


POSER_DESKTOP = [window("Notepad", "notes.txt - Notepad", (100, 100, 600, 500), id=1), poser()]

# The calibration and the patterns a working installation has in its Data folder.
DATA_FILES = ("camera_para.dat", "patt.quorvel", "patt.flag")


def camera(name="Virtual Camera", **fields):
    c = {"name": name}
    c.update(fields)
    return c


def idle(name="Virtual Camera", **fields):
    """A camera that is there but sends no frame within any test's lifetime: the
    graph runs, and the tick finds nothing to track, so the script hears no cam line."""
    fields.setdefault("first_frame_ms", 3_600_000)
    fields.setdefault("scene", {"motion": "none"})
    return camera(name, **fields)


IDLE_CAMERA = idle("Idle Camera")

# The cam line for a frame without the marker.
FIXED = pose_truth.FIXED_POSE_LINE.encode() + b"\r\n"


def scenario(desktop=None, actions=(), faults=(), dismiss_after_ms=None, cameras=None):
    s = {"desktop": POSER_DESKTOP if desktop is None else desktop,
         "actions": list(actions), "faults": list(faults),
         "cameras": [IDLE_CAMERA] if cameras is None else list(cameras)}
    if dismiss_after_ms is not None:
        s["boxes"] = {"dismiss_after_ms": dismiss_after_ms}
    return s


def quit_at(ms=300):
    return {"at_ms": ms, "command": 105}


def read_png_rgb(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB PNG without interlacing,
    as the layer writes the screen."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 3, [], bytearray(width * 3)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b, c = prev[i], prev[i - 3] if i >= 3 else 0
            if kind == 1: line[i] = (line[i] + a) & 255
            elif kind == 2: line[i] = (line[i] + b) & 255
            elif kind == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def install(cwd, ini=GOOD_INI, data=DATA_FILES):
    """Makes cwd look like an installation: the settings file (none when ini is None)
    and the named files of the Data folder."""
    if ini is not None:
        # bytes: exactly these bytes, for files in another encoding
        with open(os.path.join(cwd, "Quorvel.ini"), "wb" if isinstance(ini, bytes) else "w",
                  **({} if isinstance(ini, bytes) else {"newline": "", "encoding": "utf-8"})) as f:
            f.write(ini)
    os.mkdir(os.path.join(cwd, "Data"))
    for name in data:
        shutil.copy(os.path.join(REPO, "data", "Data", name), os.path.join(cwd, "Data", name))


class ToolTestCase(unittest.TestCase):
    """Runs the real binary; skipped when the build did not say where it is."""

    @classmethod
    def setUpClass(cls):
        if not TOOL or not os.access(TOOL, os.X_OK):
            raise unittest.SkipTest("QUORVEL_TOOL does not name the built quorvel binary")

    def run_tool(self, ini=GOOD_INI, scenario_=None, data=DATA_FILES, **kwargs):
        """One run in its own working directory; ini None means no settings file, and
        data names the files of the installation's Data folder that are there, files
        maps further paths in the working directory to their bytes, and collect names
        files the run may write there, whose text comes back in `collected`.

        The result also carries `trace`, the layer's trace lines of the run."""
        files = kwargs.pop("files", {})
        collect = kwargs.pop("collect", ())
        with tempfile.TemporaryDirectory(prefix="quorvel-e2e-") as cwd:
            install(cwd, ini, data)
            for name, content in files.items():
                with open(os.path.join(cwd, name), "wb") as f:
                    f.write(content)
            trace = os.path.join(cwd, "trace.txt")
            env = dict(os.environ if kwargs.get("env") is None else kwargs["env"])
            env["QUORVEL_TRACE"] = trace
            kwargs["env"] = env
            result = standin.run_tool(TOOL, cwd=cwd,
                                      scenario=scenario() if scenario_ is None else scenario_,
                                      timeout=kwargs.pop("timeout", 30), **kwargs)
            result.trace = []
            if os.path.exists(trace):
                with open(trace, encoding="utf-8", errors="replace") as f:
                    result.trace = f.read().splitlines()
            # What the run left in its folder, and the text of the files asked for.
            result.left = sorted(os.listdir(cwd))
            result.collected = {}
            for name in collect:
                if os.path.exists(os.path.join(cwd, name)):
                    with open(os.path.join(cwd, name), encoding="utf-8", errors="replace") as f:
                        result.collected[name] = f.read()
        self.assertFalse(result.timed_out, f"the tool did not end: {result.stderr}")
        return result

    def run_cases(self, cases, run):
        """Runs run(case) for every case at once and yields (case, result) in order."""
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            results = list(pool.map(run, cases))
        yield from zip(cases, results)

    def assertRun(self, result, boxes, received, exit_code):
        """The three things a user and the script see: the boxes, the bytes, the code."""
        self.assertEqual(result.boxes, boxes, f"stderr: {result.stderr}")
        self.assertEqual(result.received, received)
        self.assertEqual(result.exit_code, exit_code, f"stderr: {result.stderr}")
        self.assertLessEqual(len(result.connections), 1, "the tool connected more than once")
