#!/usr/bin/env python3
"""Checks a Windows release archive as a user receives it.

    check_package.py ARCHIVE --version V --name quorvel-{version}-win32.zip \
                     --expect a,b,c [--keep DIR]

- the archive holds exactly the expected files, none empty, and the programs are not
  implausibly small;
- the marker PDF is one A4 page whose marker square measures the [MARKER] width of the
  packaged Quorvel.ini, to a tenth of a millimetre;
- the dialog of quorvel.exe shows the version in the archive's name;
- the programs need no DLL that a Windows user lacks, and carry no debug sections;
- no file holds a path of the build machine;
- the texts a user reads speak to a Windows user: no build folder, POSIX path, Wine,
  Linux, test machinery or Markdown in them; every file they name is in the archive;
  README.txt names every top-level entry; the settings files' comments and the
  script's point only to what is shipped.

Prints one line per check and exits 1 on the first failure.  Needs poppler-utils,
python3-pil and the mingw-w64 binutils (objdump).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile
import zlib

from PIL import Image

OBJDUMP = "x86_64-w64-mingw32-objdump"   # reads 32-bit and 64-bit programs alike
# What every Windows from 7 on has; anything else would have to ship beside the exe.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "ws2_32.dll", "ole32.dll",
               "oleaut32.dll", "advapi32.dll", "msvcrt.dll", "shell32.dll", "comdlg32.dll",
               "strmiids.dll", "winmm.dll", "dwmapi.dll", "uxtheme.dll", "shlwapi.dll",
               # the virtual camera reads PNG through the imaging component (Vista on)
               "windowscodecs.dll",
               # the check program paints its stand-in for Poser's view with OpenGL
               "opengl32.dll"}
# Smallest plausible sizes: a truncated or empty build output is caught here.
MIN_SIZES = {".exe": 100_000, ".dll": 20_000, ".pdf": 5_000, ".dat": 136}
A4_PT = (595.276, 841.890)
BOARD_MM = (277.5, 187.5)   # the calibration board's sheet, as the board tool draws it
# Paths that would only mean something on the machine that built the archive.
MACHINE_PATHS = [b"/work/", b"/root/", b"/home/", b"/tmp/", b"/usr/src/"]


# What a Windows user's text has no business naming, each with what it is.
FOREIGN = [
    (r"\bbuild(-win32|-win|-asan|-fuzz)?[/\\]", "a build folder"),
    (r"(?<![\w.:%\\])/(usr|tmp|home|root|work|etc|opt|bin|var|mnt|dev)/|(?<!\w)~/", "a POSIX path"),
    (r"\bwine\b", "Wine"),
    (r"\blinux\b", "Linux"),
    (r"\btest(s|ing|ed)?\b|\bctest\b|\bsuite\b", "a test"),
    (r"^\s*```|\[[A-Za-z][^\]\n]*\]\(|^#{1,6} |\*\*\w", "Markdown"),
]
# Names of files that the programs or the user make, which the texts may name although
# no archive holds them.
MADE_LATER = re.compile(r"camera_para\.old|quorvel-check\.txt|quorvel-log\.txt|take-[\d-]+\.txt", re.I)
FILE_NAME = re.compile(r"(?<![\w.%-])((?:[A-Za-z]:\\)?(?:[\w.-]+[\\/])*[\w-]+(?:\.[\w-]+)*"
                       r"\.(?:txt|exe|dll|ini|pdf|dat|py|json|md|quorvel|html))\b", re.I)


class Failed(Exception):
    pass


def ok(text):
    print(f"check_package: ok   {text}")


def check_list(z, expected, top):
    outside = sorted(i.filename for i in z.infolist() if not i.filename.startswith(top + "/"))
    if outside:
        raise Failed(f"entries outside the folder {top}/: {outside}")
    names = {i.filename[len(top) + 1:] for i in z.infolist() if not i.is_dir()}
    missing, extra = sorted(expected - names), sorted(names - expected)
    if missing or extra:
        raise Failed(f"file list: missing {missing}, unexpected {extra}")
    for info in z.infolist():
        low = info.filename.lower()
        least = next((n for ext, n in MIN_SIZES.items() if low.endswith(ext)), 1)
        if info.file_size < least:
            raise Failed(f"{info.filename} is {info.file_size} bytes (at least {least} expected)")
    ok(f"{len(names)} files, as listed, all in {top}/, none short: "
       + ", ".join(f"{i.filename} {i.file_size}" for i in sorted(z.infolist(), key=lambda i: i.filename)))


def ini_width(path):
    section = None
    for line in open(path, encoding="latin-1"):
        line = line.strip()
        if line.startswith("["):
            section = line.strip("[]").strip().lower()
        elif section == "marker" and "=" in line:
            key, value = line.split("=", 1)
            if key.strip().lower() == "width":
                m = re.match(r"\s*([0-9.]+)", value)
                if m:
                    return float(m.group(1))
    raise Failed("Quorvel.ini has no [MARKER] width")


def check_marker_pdf(folder, pdf_name, width_mm):
    pdf = os.path.join(folder, pdf_name)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    w, h = map(float, re.search(r"^Page size:\s+([\d.]+) x ([\d.]+)", info, re.M).groups())
    if pages != 1 or abs(w - A4_PT[0]) > 0.5 or abs(h - A4_PT[1]) > 0.5:
        raise Failed(f"{pdf_name}: {pages} page(s) of {w} x {h} pt, not one A4 page")
    # The image's placed size is in the page's content stream ("w 0 0 h x y cm").
    raw = open(pdf, "rb").read()
    streams = [raw]
    for body in re.findall(rb"stream\r?\n(.*?)endstream", raw, re.S):
        try:
            streams.append(zlib.decompress(body))
        except zlib.error:
            pass
    pattern = rb"([\d.]+) 0 0 ([\d.]+) ([\d.]+) ([\d.]+) cm\s*/Im\d+ Do"
    m = next((m for m in (re.search(pattern, s) for s in streams) if m), None)
    if not m:
        raise Failed(f"{pdf_name}: no placed image found")
    placed_w_pt = float(m.group(1))
    with tempfile.TemporaryDirectory(prefix="quorvel-check-") as tmp:
        subprocess.run(["pdfimages", "-png", pdf, os.path.join(tmp, "im")], check=True)
        images = sorted(os.listdir(tmp))
        if len(images) != 1:
            raise Failed(f"{pdf_name}: {len(images)} images, expected one")
        image = Image.open(os.path.join(tmp, images[0])).convert("L")
    mm_per_px = placed_w_pt / image.width * 25.4 / 72
    # Dark pixels as 1-bytes, so each row's runs are found by the regex engine.
    dark = image.point(lambda v: 1 if v < 128 else 0).tobytes()
    rows = [dark[y * image.width:(y + 1) * image.width] for y in range(image.height)]

    def runs(line):
        return [(m.start(), m.end() - m.start()) for m in re.finditer(b"\x01+", line)]

    # The marker's top edge is the first row whose longest run is square-sized and
    # repeats for many rows below (the ruler's line is longer, but thin).
    longest = [max((n for _, n in runs(r)), default=0) for r in rows]
    long_runs = [n for n in longest if n * mm_per_px >= 10]
    side_px = max(set(long_runs), key=long_runs.count) if long_runs else 0
    if side_px == 0:
        raise Failed(f"{pdf_name}: no marker square on the page")
    top = longest.index(side_px)
    left = next(x for x, n in runs(rows[top]) if n == side_px)
    column = bytes(rows[y][left + 1] for y in range(top, image.height))
    height_px = len(column) - len(column.lstrip(b"\x01"))
    side_mm, height_mm = side_px * mm_per_px, height_px * mm_per_px
    if abs(side_mm - width_mm) > 0.1 or abs(height_mm - width_mm) > 0.1:
        raise Failed(f"{pdf_name}: the marker square measures {side_mm:.2f} x {height_mm:.2f} mm, "
                     f"Quorvel.ini says {width_mm:g} mm")
    ok(f"{pdf_name}: one A4 page, the marker square {side_mm:.2f} x {height_mm:.2f} mm "
       f"(Quorvel.ini: {width_mm:g} mm)")


def check_page(folder, pdf_name, size_mm):
    info = subprocess.run(["pdfinfo", os.path.join(folder, pdf_name)], capture_output=True,
                          text=True, check=True).stdout
    w, h = (float(v) / 72 * 25.4 for v in
            re.search(r"^Page size:\s+([\d.]+) x ([\d.]+)", info, re.M).groups())
    if abs(w - size_mm[0]) > 0.1 or abs(h - size_mm[1]) > 0.1:
        raise Failed(f"{pdf_name}: the page is {w:.1f} x {h:.1f} mm, not {size_mm[0]} x {size_mm[1]} mm")
    ok(f"{pdf_name}: the page is {w:.1f} x {h:.1f} mm")


def pe_files(folder):
    for root, _, files in os.walk(folder):
        for f in files:
            if f.lower().endswith((".exe", ".dll")):
                yield os.path.join(root, f)


def check_programs(folder, version):
    exe = os.path.join(folder, "quorvel.exe")
    label = f"Quorvel   ver{version}".encode("utf-16-le")
    if label not in open(exe, "rb").read():
        raise Failed(f"quorvel.exe's dialog does not show ver{version}")
    ok(f"quorvel.exe's dialog shows ver{version}")
    for path in pe_files(folder):
        rel = os.path.relpath(path, folder)
        dump = subprocess.run([OBJDUMP, "-p", "-h", path], capture_output=True, text=True,
                              check=True).stdout
        dlls = {d.lower() for d in re.findall(r"DLL Name: (\S+)", dump)}
        foreign = sorted(d for d in dlls if d not in SYSTEM_DLLS and not d.startswith("api-ms-"))
        if foreign:
            raise Failed(f"{rel} needs DLLs a user does not have: {foreign}")
        debug = re.findall(r"\s(\.debug\w*)\s", dump)
        if debug:
            raise Failed(f"{rel} still has debug sections: {sorted(set(debug))}")
        ok(f"{rel}: imports only {sorted(dlls)}, no debug sections")


def check_machine_paths(folder, extra):
    needles = MACHINE_PATHS + [p.encode() for p in extra]
    for root, _, files in os.walk(folder):
        for f in files:
            path = os.path.join(root, f)
            data = open(path, "rb").read()
            for needle in needles:
                for form in (needle, needle.decode("latin-1").encode("utf-16-le")):
                    if form in data:
                        raise Failed(f"{os.path.relpath(path, folder)} holds {needle!r}")
    ok("no file holds a path of the build machine")


def user_texts(names):
    """The archive's texts written for users: our own .txt and .ini files. The licences
    are the third parties' own words and are left as they are, but for our index of them."""
    return [n for n in names if n.lower().endswith((".txt", ".ini"))
            and (not n.startswith("licences/") or n == "licences/README.txt")]


def named_files(text):
    """The file names a text mentions, as archive paths: backslashes turned, a drive and
    the Quorvel folder taken off."""
    for m in FILE_NAME.finditer(text):
        name = m.group(1).replace("\\", "/")
        name = re.sub(r"^([A-Za-z]:|\.)/", "", name)
        name = re.sub(r"^(?i:quorvel)/", "", name)
        yield name


def is_shipped(name, names):
    low = name.lower()
    if MADE_LATER.fullmatch(low.rsplit("/", 1)[-1]):
        return True
    shipped = [n.lower() for n in names]
    if "/" not in low:
        return any(n.rsplit("/", 1)[-1] == low for n in shipped)
    return any(n == low or n.endswith("/" + low) for n in shipped)


def check_texts(folder, names):
    for name in user_texts(names):
        text = open(os.path.join(folder, *name.split("/")), encoding="latin-1").read()
        for pattern, what in FOREIGN:
            m = re.search(pattern, text, re.I | re.M)
            if m:
                line = text.count("\n", 0, m.start()) + 1
                raise Failed(f"{name}:{line} names {what} ({m.group(0).strip()!r}), which a Windows user "
                             "does not have")
        for named in named_files(text):
            if not is_shipped(named, names):
                raise Failed(f"{name} points to {named}, which the archive does not hold")
    # The script's comments are its settings' documentation, so they too must point
    # only to what is shipped.
    for name in (n for n in names if n.lower().endswith(".py")):
        comments = "\n".join(line.split("#", 1)[1] for line in
                             open(os.path.join(folder, *name.split("/")), encoding="utf-8")
                             if "#" in line)
        for named in named_files(comments):
            if not is_shipped(named, names):
                raise Failed(f"{name}'s comments point to {named}, which the archive does not hold")
    readme = open(os.path.join(folder, "README.txt"), encoding="latin-1").read()
    for entry in sorted({n.split("/", 1)[0] for n in names}):
        if not re.search(r"(?<![\w.-])" + re.escape(entry) + r"(?![\w-])", readme):
            raise Failed(f"README.txt does not say what {entry} is")
    ok(f"{len(user_texts(names))} texts for users: nothing foreign in them, every file they name "
       "shipped, every top-level entry named in README.txt")


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("zip")
    ap.add_argument("--version", required=True)
    ap.add_argument("--name", required=True, help="the archive's name, with {version}")
    ap.add_argument("--expect", required=True, help="comma-separated archive paths")
    ap.add_argument("--top", default="Quorvel", help="the one folder every entry lies in")
    ap.add_argument("--keep", help="unpack here and leave it (for a run under Wine)")
    args = ap.parse_args(argv)
    expected = set(args.expect.split(","))
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        if not os.path.basename(args.zip) == args.name.format(version=args.version):
            raise Failed(f"{args.zip} is not named for version {args.version}")
        with tempfile.TemporaryDirectory(prefix="quorvel-check-") as tmp:
            unpacked = args.keep or tmp
            folder = os.path.join(unpacked, args.top)
            with zipfile.ZipFile(args.zip) as z:
                bad = z.testzip()
                if bad:
                    raise Failed(f"{bad} is corrupt in the archive")
                check_list(z, expected, args.top)
                z.extractall(unpacked)
            check_marker_pdf(folder, "marker.pdf", ini_width(os.path.join(folder, "Quorvel.ini")))
            check_page(folder, "calibrate/board.pdf", BOARD_MM)
            check_programs(folder, args.version)
            check_machine_paths(folder, [repo])
            check_texts(folder, sorted(expected))
    except Failed as e:
        print(f"check_package: FAIL {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
