"""The demo's live view: one status line while the tool runs.

On a terminal the line is redrawn in place a few times a second, in the shortest
form that still fits the terminal's width (a line that wraps cannot be redrawn in
place); into a file or a pipe the whole line is written about once a second, so a log
of the run stays readable.
Which camera is live is read from the cameras' truth logs as they grow: only the
selected camera renders frames.
"""

from __future__ import annotations

import collections
import shutil
import threading
import time
from typing import Dict, Optional, TextIO

import pose_truth


class LogTail:
    """The last complete line of a file that another process appends to."""

    def __init__(self, path: str):
        self.path = path
        self._offset = 0
        self._partial = b""
        self.last: Optional[pose_truth.TruthFrame] = None

    def new_lines(self) -> list:
        """The complete lines added since the last call, without their line ends."""
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except OSError:
            return []
        self._offset += len(data)
        lines = (self._partial + data).split(b"\n")
        self._partial = lines.pop()
        return lines

    def poll(self):
        for raw in reversed(self.new_lines()):
            frame = pose_truth.parse_truth_line(raw.decode("ascii", "replace"))
            if frame is not None:
                self.last = frame
                break


class LiveView:
    def __init__(self, out: TextIO, truth_logs: Dict[int, str], camera_labels: Dict[int, str],
                 tty: Optional[bool] = None, clock=time.time, columns=None):
        self.out = out
        self.tty = out.isatty() if tty is None else tty
        self.clock = clock
        self.columns = columns or (lambda: shutil.get_terminal_size((80, 24)).columns)
        self.tails = {cam: LogTail(path) for cam, path in truth_logs.items()}
        self.labels = camera_labels
        self.started = clock()
        self._lock = threading.Lock()
        self.lines = 0
        self.cam_times: collections.deque = collections.deque()
        self.latest: Optional[tuple] = None
        self._stop = threading.Event()
        self._thread: Optional[threading.Thread] = None
        self._width = 0

    # Called on the stand-in's thread for each line: keep it short, the tool waits.
    def on_line(self, line: bytes, at: float, unix: float):
        values = pose_truth.parse_cam_line(line.decode("latin-1"))
        with self._lock:
            self.lines += 1
            if values is not None:
                self.latest = values
                self.cam_times.append(unix)

    def camera(self) -> Optional[int]:
        """The camera whose log got the newest frame, if it came within the last second."""
        now = self.clock()
        best = None
        for cam, tail in self.tails.items():
            tail.poll()
            f = tail.last
            if f is not None and now - f.unix < 1.0 and (best is None or f.unix > best[1]):
                best = (cam, f.unix)
        return None if best is None else best[0]

    def forms(self) -> list:
        """The status line from its whole form down to shorter ones, each keeping
        what matters most: the time, the lines, the rate, the camera, the position."""
        now = self.clock()
        with self._lock:
            while self.cam_times and now - self.cam_times[0] > 2.0:
                self.cam_times.popleft()
            rate = len(self.cam_times) / min(2.0, max(now - self.started, 1e-3))
            lines, latest = self.lines, self.latest
        cam = self.camera()
        elapsed = now - self.started
        whole = f"{elapsed:5.1f} s  {lines:4d} lines  {rate:4.1f}/s"
        whole += "  camera " + ("-" if cam is None else self.labels.get(cam, str(cam)))
        short = f"{elapsed:5.1f}s {lines:4d} lines {rate:4.1f}/s cam " + ("-" if cam is None else str(cam))
        if latest is None:
            return [whole + "  no cam line yet", short + "  no cam line yet", short]
        if pose_truth.is_fixed_pose(latest):
            return [whole + "  marker not seen", short + "  marker not seen", short]
        x, z, my, a, b, c = latest
        position = f" x{x:7.2f} z{z:7.2f} -y{my:7.2f}"
        return [whole + f"  seen  x {x:7.2f} z {z:7.2f} -y {my:7.2f}"
                        f"  A {a:7.1f} B {b:6.1f} C {c:7.1f}",
                short + position + f" A {a:4.0f} B {b:3.0f} C {c:4.0f}",
                short + position,
                short]

    def status(self, width: Optional[int] = None) -> str:
        """The longest form within `width` characters (all of it without one)."""
        forms = self.forms()
        if width is None:
            return forms[0]
        for text in forms:
            if len(text) <= width:
                return text
        return forms[-1][:max(width, 0)]

    def draw(self):
        if self.tty:
            # One column short of the width: a character in the last column makes
            # some terminals wrap before the next carriage return.
            width = max(self.columns() - 1, 1)
            text = self.status(width)
            # Pad over what the last, longer line left; no escape codes needed.
            pad = max(0, min(self._width, width) - len(text))
            self.out.write("\r" + text + " " * pad)
            self._width = len(text)
        else:
            self.out.write(self.status() + "\n")
        self.out.flush()

    def start(self):
        period = 0.2 if self.tty else 1.0

        def loop():
            while not self._stop.wait(period):
                self.draw()
        self._thread = threading.Thread(target=loop, daemon=True)
        self._thread.start()

    def stop(self):
        self._stop.set()
        if self._thread is not None:
            self._thread.join()
        self.draw()
        if self.tty:
            self.out.write("\n")
            self.out.flush()


def labels_of(cameras) -> Dict[int, str]:
    return {k: f"{k} {v.width}x{v.height}" for k, v in cameras.items()}
