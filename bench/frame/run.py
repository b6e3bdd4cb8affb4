#!/usr/bin/env python3
"""Detection and pose per frame, the same frames through every build of the marker
library, side by side in one run: the POSIX x86-64 build, and under Wine the 64-bit
and the 32-bit Windows builds (the 32-bit one is what users get). Prints each build's
median per frame size, its ratio to the POSIX build, and how far its numbers (the
corners, the confidence and the pose) lie from the POSIX build's.

    python3 bench/frame/run.py [--build build] [--win build-win] [--win32 build-win32]
                               [--rounds 200] [--repeats 3]

The builds alternate, size by size, --repeats times; the figure printed is the median
of their medians. Nothing here passes or fails: it reports.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

# Debian's Wine: the 64-bit loader starts 32-bit programs too (wine32:i386).
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SIZES = [(320, 240), (640, 480), (1280, 720), (1920, 1080)]
# The tick benchmark's view of the marker: half a metre away, tilted and turned, off
# centre, with a webcam's blur and noise.
SCENE = ["--distance", "500", "--tilt", "30", "--roll", "20", "--offset", "30,-20", "--blur", "0.6", "--noise", "2"]


def render(build, folder):
    renderer = os.path.join(build, "tools", "quorvel_renderframe")
    frames = []
    for w, h in SIZES:
        out = os.path.join(folder, f"frame-{w}x{h}.bgra")
        subprocess.run([renderer, "--marker", os.path.join(ROOT, "data", "markers", "quorvel.png"),
                        "--calib", os.path.join(ROOT, "data", "Data", "camera_para.dat"), "--size", f"{w}x{h}",
                        "--out", out] + SCENE, check=True, stdout=subprocess.DEVNULL)
        frames.append((w, h, out))
    return frames


def wine_env(folder):
    env = dict(os.environ)
    env.update(WINEPREFIX=os.path.join(folder, "prefix"), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)
    return env


def parse(output):
    rows = {}
    for line in output.splitlines():
        f = line.split()
        if f and f[0] == "frame":
            rows[(int(f[1]), int(f[2]))] = dict(detect=float(f[3]), pose=float(f[4]), seen=int(f[5]),
                                                numbers=[float(v) for v in f[6:]])
    return rows


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--win", default=os.path.join(ROOT, "build-win"))
    p.add_argument("--win32", default=os.path.join(ROOT, "build-win32"))
    p.add_argument("--also", action="append", default=[], metavar="NAME=BUILD",
                   help="one more Windows build folder to time beside the others (e.g. an older one)")
    p.add_argument("--rounds", type=int, default=200)
    p.add_argument("--repeats", type=int, default=3)
    args = p.parse_args()

    folder = tempfile.mkdtemp(prefix="quorvel-bench-frame-")
    try:
        frames = render(args.build, folder)
        env = wine_env(folder)
        wine = WINE if os.path.exists(WINE) else None
        builds = [("x86-64", [os.path.join(args.build, "bench", "frame", "quorvel_bench_frame")], None)]
        others = [tuple(a.split("=", 1)) for a in args.also]
        for name, tree in [("win64", args.win), ("win32", args.win32)] + others:
            exe = os.path.join(tree, "bench", "frame", "quorvel_bench_frame.exe")
            if wine and os.path.exists(exe):
                builds.append((name, [wine, exe], env))
            else:
                print(f"{name}: {exe} or wine is missing, left out")
        if len(builds) > 1:
            subprocess.run([wine, "wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300)

        # Paths as each program sees them: the Windows ones through Wine's Z: drive.
        def command(base, w, h, path, windows):
            data, frame = os.path.join(ROOT, "data"), path
            if windows:
                data, frame = "Z:" + data.replace("/", "\\"), "Z:" + frame.replace("/", "\\")
            return base + ["--data", data, "--rounds", str(args.rounds), f"{w}x{h}={frame}"]

        results = {name: {} for name, _, _ in builds}
        for _ in range(args.repeats):
            for w, h, path in frames:
                for name, base, e in builds:
                    run = subprocess.run(command(base, w, h, path, e is not None), env=e, capture_output=True,
                                         text=True, timeout=600)
                    if run.returncode != 0:
                        sys.exit(f"{name} failed at {w}x{h}: {run.stderr.strip()}")
                    results[name].setdefault((w, h), []).append(parse(run.stdout)[(w, h)])

        print(f"Detection + pose per frame, microseconds: medians of {args.rounds} rounds, the median of "
              f"{args.repeats} runs")
        print("that alternated between the builds size by size. ratio: to x86-64 (POSIX) in the same run.\n")
        names = [n for n, _, _ in builds]
        print(f"{'size':<10}" + "".join(f" {n:>9}" for n in names) + "".join(f" {n + '/x64':>10}" for n in names[1:])
              + "  seen")
        for w, h, _ in frames:
            total = {n: statistics.median(r["detect"] + r["pose"] for r in results[n][(w, h)]) for n in names}
            seen = "/".join(str(results[n][(w, h)][-1]["seen"]) for n in names)
            print(f"{f'{w}x{h}':<10}" + "".join(f" {total[n]:9.1f}" for n in names)
                  + "".join(f" {total[n] / total['x86-64']:10.2f}" for n in names[1:]) + f"  {seen}")

        print("\nHow far each build's numbers lie from x86-64's on the same frame (largest absolute")
        print("difference): corners in pixels, confidence, rotation entries, translation in mm.\n")
        print(f"{'size':<10} {'build':<6} {'corners':>10} {'cf':>10} {'rotation':>10} {'translation':>12}")
        for w, h, _ in frames:
            ref = results["x86-64"][(w, h)][-1]["numbers"]
            for n in names[1:]:
                got = results[n][(w, h)][-1]["numbers"]
                d = [abs(a - b) for a, b in zip(ref, got)]
                cf, corners, transform = d[0], d[1:9], d[9:21]
                rotation = [transform[i] for i in range(12) if i % 4 != 3]
                translation = [transform[i] for i in range(12) if i % 4 == 3]
                print(f"{f'{w}x{h}':<10} {n:<6} {max(corners):10.2e} {cf:10.2e} {max(rotation):10.2e} "
                      f"{max(translation):12.2e}")
    finally:
        subprocess.run([WINESERVER, "-k"], env=wine_env(folder), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
