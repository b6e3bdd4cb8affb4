"""The calibration tool as a Windows user runs it: quorvel_calibrate.exe reads its
photos through the Windows Imaging Component (PNG and JPEG) and our own netpbm reader,
the Linux build through libpng and libjpeg. One folder of board photos in every form a
camera or an editor writes them (8- and 16-bit PNG, baseline and progressive JPEG,
16-bit and plain-text netpbm) with two broken files among them: both builds read every
photo, leave out the broken ones by name, and recover the same camera."""

import os
import re
import struct
import subprocess
import tempfile
import unittest
import zlib

from wine_support import REPO, STATE, WIN_BUILD, WINE, Prefix, dos_path, load_state

CALIBRATE_EXE = os.path.join(WIN_BUILD, "tools", "quorvel_calibrate.exe")
POSIX_TOOLS = os.environ.get("QUORVEL_POSIX_TOOLS", "")
CORPUS = os.path.join(REPO, "tests", "fuzz", "corpus", "photo")
BROKEN = ["calib-header-only.pgm", "calib-jpeg-dht-overflow.jpg"]
# Views of the board that fix the camera: tilted toward different sides.
VIEWS = [(420, 30, 0), (430, 30, 90), (440, 30, 180), (450, 30, 270),
         (400, 38, 45), (410, 38, 135), (420, 38, 225), (430, 38, 315)]


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, width, height, maxval, rest = data.split(maxsplit=4)
    assert magic == b"P6" and maxval == b"255"
    return int(width), int(height), rest[:int(width) * int(height) * 3]


def png(width, height, channels, samples, depth):
    """A PNG (grey or RGB) of 8-bit samples, at 16 bits widened as an editor widens them."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    stride = width * channels
    rows = [samples[y * stride:(y + 1) * stride] for y in range(height)]
    if depth == 16:
        rows = [bytes(v for s in row for v in (s, s)) for row in rows]
    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, depth, 0 if channels == 1 else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) +
            chunk(b"IEND", b""))


def grey(rgb):
    return bytes((rgb[i] * 299 + rgb[i + 1] * 587 + rgb[i + 2] * 114 + 500) // 1000 for i in range(0, len(rgb), 3))


def run_wine(args, env, cwd):
    """Output through files: a Wine helper can hold a pipe open after the program ends."""
    with tempfile.TemporaryFile() as out:
        code = subprocess.run([WINE, *args], env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT, timeout=180).returncode
        out.seek(0)
        return code, out.read().decode(errors="replace")


def focal_lengths(output):
    m = re.search(r"focal length\s+fx ([0-9.]+) .*fy ([0-9.]+)", output)
    return (float(m.group(1)), float(m.group(2))) if m else None


def markers_per_photo(output):
    """photo base name -> the markers column of the report."""
    found = {}
    for line in output.splitlines():
        m = re.match(r"(\S+)\s+(\d+)\s", line)
        if m:
            found[re.split(r"[\\/]", m.group(1))[-1]] = int(m.group(2))
    return found


class CalibrateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        state = load_state()
        display = state.get("displays", {}).get("main", state["display"])
        cls.prefix = Prefix(state["prefixes"]["main"], display, os.path.join(STATE, "tmp"))
        for path in (CALIBRATE_EXE, os.path.join(POSIX_TOOLS, "quorvel_calibrate")):
            if not os.path.exists(path):
                raise RuntimeError(f"not built: {path}")

    def make_photos(self, folder):
        """Renders the views through a made-up camera and saves each in its own form."""
        tools = POSIX_TOOLS
        made_up = os.path.join(folder, "..", "made-up.dat")
        subprocess.run([os.path.join(tools, "quorvel_mkcalib"), "--size", "640x480", "--fx", "700", "--fy", "698",
                        "--cx", "327.4", "--cy", "243.9", "--dist", "326.7,246,22,1", "--out", made_up],
                       check=True, capture_output=True)
        kinds = ["8.png", "16.png", "16-grey.png", "baseline.jpg", "progressive.jpg", "16.pgm", "plain.ppm", "8.ppm"]
        names = []
        for i, ((distance, tilt, axis), kind) in enumerate(zip(VIEWS, kinds)):
            ppm = os.path.join(folder, "..", f"view{i}.ppm")
            subprocess.run([os.path.join(tools, "quorvel_renderframe"), "--marker",
                            os.path.join(REPO, "data", "board", "board.png"), "--width", "277.5",
                            "--calib", made_up, "--distance", str(distance), "--tilt", str(tilt),
                            "--tilt-axis", str(axis), "--roll", str(25 * i),
                            "--offset", f"{(i % 4) * 30 - 45},{(i % 3) * 30 - 30}",
                            "--noise", "2", "--blur", "0.6", "--seed", str(i + 1), "--out", ppm],
                           check=True, capture_output=True)
            width, height, rgb = read_ppm(ppm)
            name = os.path.join(folder, f"shot{i}-{kind}")
            names.append(os.path.basename(name))
            if kind.endswith(".jpg"):
                # Debian's python3 has Pillow, which writes JPEG as cameras do.
                subprocess.run(["/usr/bin/python3", "-c",
                                "import sys; from PIL import Image; Image.open(sys.argv[1]).save("
                                "sys.argv[2], quality=92, progressive=sys.argv[3] == '1')",
                                ppm, name, "1" if kind == "progressive.jpg" else "0"], check=True)
                continue
            data = {
                "8.png": lambda: png(width, height, 3, rgb, 8),
                "16.png": lambda: png(width, height, 3, rgb, 16),
                "16-grey.png": lambda: png(width, height, 1, grey(rgb), 16),
                "16.pgm": lambda: f"P5\n{width} {height}\n65535\n".encode() + bytes(
                    v for s in grey(rgb) for v in (s, s)),
                "plain.ppm": lambda: f"P3\n# plain text\n{width} {height}\n255\n".encode() + "\n".join(
                    " ".join(map(str, rgb[k:k + 24])) for k in range(0, len(rgb), 24)).encode(),
                "8.ppm": lambda: f"P6\n{width} {height}\n255\n".encode() + rgb,
            }[kind]()
            with open(name, "wb") as f:
                f.write(data)
        for broken in BROKEN:
            with open(os.path.join(CORPUS, broken), "rb") as src, open(os.path.join(folder, broken), "wb") as dst:
                dst.write(src.read())
        return names

    def test_both_builds_read_every_kind_of_photo_and_agree(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-wine-calibrate-") as scratch:
            folder = os.path.join(scratch, "photos")
            os.mkdir(folder)
            names = self.make_photos(folder)
            posix = subprocess.run([os.path.join(POSIX_TOOLS, "quorvel_calibrate"), folder, "--out",
                                    os.path.join(scratch, "posix.dat")], capture_output=True, text=True, timeout=180)
            code, wine = run_wine([dos_path(CALIBRATE_EXE), dos_path(folder), "--out",
                                   dos_path(os.path.join(scratch, "wine.dat"))], self.prefix.env(), scratch)
            for side, exit_code, output in (("posix", posix.returncode, posix.stdout + posix.stderr),
                                            ("wine", code, wine)):
                with self.subTest(side=side):
                    self.assertEqual(exit_code, 0, output)
                    self.assertIn(f"overall: {len(names)} photos", output)
                    for broken in BROKEN:
                        self.assertRegex(output, rf"warning: \S*{re.escape(broken)} is unreadable", output)
            # The same photos read alike: markers found per photo, and the camera.
            posix_markers, wine_markers = markers_per_photo(posix.stdout), markers_per_photo(wine)
            for name in names:
                with self.subTest(photo=name):
                    self.assertGreater(posix_markers.get(name, 0), 20, posix.stdout)
                    self.assertEqual(wine_markers.get(name), posix_markers[name], wine)
            fp, fw = focal_lengths(posix.stdout), focal_lengths(wine)
            self.assertIsNotNone(fw, wine)
            for a, b in zip(fp, fw):
                self.assertAlmostEqual(a, b, delta=0.5)
            self.assertAlmostEqual(fp[0], 700, delta=2)


if __name__ == "__main__":
    unittest.main()
