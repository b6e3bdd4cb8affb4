"""Runs Quorvel.py the way Poser runs a script, on the stand-in `poser` module, and
writes down what happened to the scene.

    python3 poser_host.py --script companion/Quorvel.py --record out.json [--wx] ...

With --wx a wx application with one frame plays Poser's window: the script gets that
frame from WxAuiManager().GetManagedWindow(), and the host runs wx's main loop until
the session is over, as Poser's own loop would.  Without it Poser has no wx window and
the script runs its own loop.  The script reads its settings from the file that
QUORVEL_SCRIPT_INI names.

The record (JSON) holds the scene before and after, every event the stand-in saw, and
the session's own account (state, exit code, error, line counts).
"""

import argparse
import json
import os
import runpy
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import poser  # noqa: E402  (the stand-in)

SESSION_MODULE = "_quorvel_session"


class HostTimeout(Exception):
    pass


def session():
    module = sys.modules.get(SESSION_MODULE)
    return getattr(module, "session", None)


def run_script(path):
    runpy.run_path(path, run_name="__main__")


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--script", required=True)
    p.add_argument("--record", required=True)
    p.add_argument("--wx", action="store_true", help="Poser with a wx window (Poser 9 on)")
    p.add_argument("--frames", type=int, default=30)
    p.add_argument("--frame", type=int, default=0)
    p.add_argument("--background", default="0.35,0.35,0.4")
    p.add_argument("--keyframes", action="store_true",
                   help="SetValue records a key at the current frame")
    p.add_argument("--no-background-getter", action="store_true",
                   help="a Poser whose scene cannot tell its background colour")
    p.add_argument("--camera-keys", default="{}",
                   help='JSON {"camera": {"dial": {"frame": value}}}: an animated camera')
    p.add_argument("--no-key-api", action="store_true",
                   help="a Poser whose parameters lack the key methods")
    p.add_argument("--user-frame", action="append", default=[], metavar="DRAWS:FRAME",
                   help="the user drags the time slider to FRAME right after redraw DRAWS")
    p.add_argument("--run-again-after-ms", type=int,
                   help="run the script again this long after the tool connected")
    p.add_argument("--view", help="the view file that gets the camera of every redraw,"
                                   " for the simulated document window")
    p.add_argument("--timeout", type=float, default=60.0)
    o = p.parse_args(argv)

    window = app = None
    if o.wx:
        import wx
        app = wx.App(False)
        window = wx.Frame(None, title="Poser")
        window.Show()
    scene = poser.configure(frames=o.frames, frame=o.frame,
                            background=[float(v) for v in o.background.split(",")],
                            keyframes=o.keyframes,
                            background_getter=not o.no_background_getter, window=window,
                            key_api=not o.no_key_api,
                            user_frames=[tuple(int(v) for v in u.split(":")) for u in o.user_frame],
                            view_file=o.view)
    for camera, dials in json.loads(o.camera_keys).items():
        actor = scene.Actor(camera)
        for dial, keys in dials.items():
            actor.Parameter(dial).set_keys(keys)
    before = scene.snapshot()
    started = time.time()
    timed_out = []
    runs = [started]

    def give_up(*_):
        timed_out.append(time.time())
        raise HostTimeout("the host's time-out")

    if window is None:
        signal.signal(signal.SIGALRM, give_up)
        signal.alarm(int(o.timeout) + 1)
        try:
            run_script(o.script)
        finally:
            signal.alarm(0)
    else:
        run_script(o.script)
        connected = []

        def watch(event):
            s = session()
            if s is not None and s.state == "running" and not connected:
                connected.append(time.time())
            if (o.run_again_after_ms is not None and connected and len(runs) == 1
                    and time.time() - connected[0] >= o.run_again_after_ms / 1000.0):
                runs.append(time.time())
                run_script(o.script)
            if s is None or s.finished:
                app.ExitMainLoop()
            elif time.time() - started > o.timeout:
                timed_out.append(time.time())
                s.stop("the host's time-out")
                app.ExitMainLoop()

        import wx
        watcher = wx.Timer(window)
        window.Bind(wx.EVT_TIMER, watch, watcher)
        watcher.Start(20)
        app.MainLoop()
        watcher.Stop()

    s = session()
    record = poser.record()
    doc = {
        "before": before,
        "after": scene.snapshot(),
        "events": record.events,
        "wrong_thread": record.wrong_thread,
        "pumps": scene.pumps,
        "runs": runs,
        "timed_out": bool(timed_out),
        "session": None if s is None else {
            "state": s.state, "exit_code": s.exit_code, "error": s.error, "lines": s.lines,
            "cam_lines": s.cam_lines, "bad_lines": s.bad_lines,
            "timer": s.timer is not None, "recorded": sorted(getattr(s, "recorded", ())),
            "take": getattr(s, "take_path", None)},
    }
    with open(o.record, "w") as f:
        json.dump(doc, f)
    if window is not None:
        window.Destroy()
    return 3 if timed_out else 0


if __name__ == "__main__":
    sys.exit(main())
