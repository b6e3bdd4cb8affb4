#!/usr/bin/env python3
"""Prepares and removes what the Wine suite shares: one X server and the Wine prefixes.

    wine_prefix.py setup <state folder> <Windows build folder>   # before the first case
    wine_prefix.py cleanup <state folder>   # after the last

Setup makes a fresh folder holding an Xvfb display (its own number, chosen with
-displayfd), and one Wine prefix per entry of PREFIXES, each made by wineboot with its
wine server already running, so no Wine helper process is started later by a case
(and holds that case's output pipes open after the tool has ended).  In each prefix the
X11 driver runs unmanaged: without a window manager a managed window that closes waits
about two seconds for one.  state.json in the folder says where everything is.

A machine where Wine cannot start fails here, loudly: the suite is not skipped.
"""

import concurrent.futures
import json
import os
import shutil
import signal
import subprocess
import sys
import time

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
XVFB = "/usr/bin/Xvfb"
MARLETT = "/usr/share/wine/fonts/marlett.ttf"     # from fonts-wine

# "main" is shared by every case that leaves the registry alone; "cameras" belongs to
# the cases that set the camera list, which run one after another.
PREFIXES = ("main", "cameras", "vcam", "soft")

# "soft" reports Windows 10, so the tool takes the software colour key there; every
# other prefix keeps Wine's default (6.1) and the classic path.
VERSIONS = {"soft": "win10"}
# Prefixes whose cases read the screen get an X server of their own: on the shared one
# the windows of cases running side by side in other prefixes lie over theirs.
OWN_DISPLAY = ("soft",)

UNMANAGED = ('Windows Registry Editor Version 5.00\r\n\r\n'
             '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n')


class SetupError(Exception):
    pass


def die(message):
    raise SetupError(message)


def wine_env(prefix, display, state):
    env = dict(os.environ)
    env.update(WINEPREFIX=prefix, DISPLAY=f":{display}", WINEDEBUG="-all",
               # The wine server's socket folder goes here, not into the system's temp.
               TMPDIR=os.path.join(state, "tmp"),
               # No offer to download .NET or a browser engine while the prefix is made.
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("WAYLAND_DISPLAY", None)
    return env


def detached(cmd, log, env=None, pass_fds=()):
    """A daemon of the suite: its own session, output to a file, not to our pipes."""
    with open(log, "ab") as out:
        return subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=out, stderr=out, env=env,
                                start_new_session=True, pass_fds=pass_fds)


def start_xvfb(state, name="xvfb"):
    read, write = os.pipe()
    proc = detached([XVFB, "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                     "-nolisten", "tcp"], os.path.join(state, f"{name}.log"), pass_fds=(write,))
    os.close(write)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip().isdigit():
        proc.kill()
        die(f"Xvfb did not start (see {state}/{name}.log)")
    return proc.pid, int(number)


def step(cmd, env, log, what, timeout=180):
    with open(log, "ab") as out:
        try:
            code = subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                  timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            die(f"{what} did not finish in {timeout} s (see {log})")
    if code != 0:
        die(f"{what} failed with {code} (see {log})")


def make_prefix(state, name, display, win_build):
    """wineboot and our settings with a wine server of their own, which is let go once
    all is written: wineboot's own services then never meet the ones the cases start.
    Then the persistent server, and one run of the robot, which pays for what Wine
    does on first use."""
    prefix = os.path.join(state, name)
    env = wine_env(prefix, display, state)
    log = os.path.join(state, f"{name}.log")
    began = time.monotonic()
    # wineboot has been seen to fail on a loaded machine (53, the loader's own code):
    # the half-made prefix goes and it is made again, up to three times in all.
    for attempt in range(3):
        try:
            step([WINE, "wineboot", "-i"], env, log, f"Wine cannot start: wineboot in {prefix}")
            break
        except SetupError:
            if attempt == 2:
                raise
            with open(log, "a") as f:
                f.write(f"wineboot failed; the prefix is made again (retry {attempt + 1} of 2)\n")
            subprocess.run([WINESERVER, "-k"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            shutil.rmtree(prefix, ignore_errors=True)
    # Wine draws the buttons of the window frames it draws itself with its own Marlett
    # font. Debian's fonts-wine puts it in Wine's data folder, which Wine 8 does not
    # search for TrueType fonts; it does search the prefix's Fonts folder.
    if os.path.exists(MARLETT):
        shutil.copy(MARLETT, os.path.join(prefix, "drive_c", "windows", "Fonts"))
    reg = os.path.join(state, f"{name}-unmanaged.reg")
    with open(reg, "w", newline="") as f:
        f.write(UNMANAGED)
        if name in VERSIONS:
            f.write(f'\r\n[HKEY_CURRENT_USER\\Software\\Wine]\r\n"Version"="{VERSIONS[name]}"\r\n')
    step([WINE, "regedit", "/S", reg], env, log, f"regedit in {prefix}")
    step([WINESERVER, "-w"], env, log, f"the wine server of {prefix}")
    query = subprocess.run([WINE, "reg", "query", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed"],
                           env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if query.returncode != 0 or b"REG_SZ" not in query.stdout:
        die(f"Wine cannot run programs in {prefix}: reg query gave {query.returncode} {query.stdout!r}")
    step([WINESERVER, "-w"], env, log, f"the wine server of {prefix}")
    detached([WINESERVER, "-p"], log, env=env)
    booted = time.monotonic()
    robot = os.path.join(win_build, "winapps", "robot", "robot.exe")
    tool = "Z:" + os.path.join(win_build, "src", "quorvel.exe").replace("/", "\\")
    # The real tool with a port it refuses opens one box, which the robot closes.
    step([WINE, robot, "--desktop", "warm-up", "--", tool, "0", "ff"], env, log,
         f"the warm-up run in {prefix}", timeout=120)
    print(f"wine suite: {name} made in {booted - began:.1f} s, first run {time.monotonic() - booted:.1f} s")
    return prefix


def setup(state, win_build, names=PREFIXES):
    for tool in (WINE, WINESERVER, XVFB, os.path.join(win_build, "winapps", "robot", "robot.exe"),
                 os.path.join(win_build, "src", "quorvel.exe")):
        if not os.access(tool, os.X_OK):
            die(f"{tool} is missing: scripts/install-deps test installs it, and the Windows build makes our programs")
    cleanup(state)
    os.makedirs(os.path.join(state, "tmp"))
    xvfb_pid, display = start_xvfb(state)
    own, displays = {}, {}

    # Written as each X server starts and before the prefixes are made, so that a
    # set-up that fails half way is still cleaned up.
    def write_state():
        with open(os.path.join(state, "state.json"), "w") as f:
            json.dump({"display": display, "xvfb_pid": xvfb_pid, "displays": displays, "xvfb_pids": own,
                       "prefixes": {name: os.path.join(state, name) for name in names}}, f)

    write_state()
    for name in names:
        if name in OWN_DISPLAY:
            own[name], displays[name] = start_xvfb(state, f"xvfb-{name}")
            write_state()
    with concurrent.futures.ThreadPoolExecutor(len(names)) as pool:
        for made in [pool.submit(make_prefix, state, name, displays.get(name, display), win_build) for name in names]:
            made.result()
    print(f"wine suite: display :{display} (own ones {displays}), prefixes {', '.join(names)} in {state}")


def ours(pid, program):
    """Only a process we started: the pid must still run the program we gave it."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return os.path.basename(f.read().split(b"\0")[0]).decode() == os.path.basename(program)
    except OSError:
        return False


def cleanup(state):
    path = os.path.join(state, "state.json")
    if os.path.exists(path):
        with open(path) as f:
            s = json.load(f)
        for name, prefix in s["prefixes"].items():
            subprocess.run([WINESERVER, "-k"], env=wine_env(prefix, s.get("displays", {}).get(name, s["display"]), state),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        for pid in [s["xvfb_pid"], *s.get("xvfb_pids", {}).values()]:
            if ours(pid, XVFB):
                os.kill(pid, signal.SIGTERM)
    shutil.rmtree(state, ignore_errors=True)


def main(argv):
    if not (len(argv) == 4 and argv[1] == "setup" or len(argv) == 3 and argv[1] == "cleanup"):
        print("usage: wine_prefix.py setup <state folder> <Windows build> | cleanup <state folder>",
              file=sys.stderr)
        return 2
    state = os.path.abspath(argv[2])
    if argv[1] == "setup":
        try:
            setup(state, os.path.abspath(argv[3]))
        except SetupError as e:
            print(f"wine suite set-up: {e}", file=sys.stderr)
            return 1
    else:
        cleanup(state)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
