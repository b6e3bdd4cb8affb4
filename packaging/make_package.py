#!/usr/bin/env python3
"""Writes the Windows release, quorvel-<version>-win32.zip, from a Windows build folder.

    make_package.py --build build-win32 --out dist [--check]

The release carries the 32-bit programs: they run on every Windows a Poser user has, and
only a 32-bit process finds the classic capture filters (the Overlay Mixer among them)
where Windows still has them.

Every file of the archive lies in one folder, Quorvel/, and is named in CONTENTS below, with where it comes from; nothing
else goes in. Programs are stripped of their debug sections, text files get Windows line
ends, and every entry carries the same time stamp, so two runs on the same tree give the
same archive byte for byte. With --check the archive is then checked as a user would
receive it (check_package.py).

Run it with Debian's /usr/bin/python3: the marker sheet needs python3-pil and img2pdf.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHEETS = os.path.join(REPO, "tools", "sheets")

# strip for each PE machine type
STRIP = {0x014C: "i686-w64-mingw32-strip", 0x8664: "x86_64-w64-mingw32-strip"}
ARCHIVE = "quorvel-{version}-win32.zip"
# Every entry lies under this one folder, so Windows' "Extract All" into C:\ makes
# C:\Quorvel, the folder the texts speak of, whatever the archive is called.
TOP = "Quorvel"
# 2026-01-01 00:00: zip stores local times from 1980 on, and a fixed one keeps the
# archive reproducible.
STAMP = (2026, 1, 1, 0, 0, 0)

# (path in the archive, kind, source). Kinds: "program" (a PE file from the build,
# stripped), "text" (CRLF line ends), "data" (copied as is), "made" (written here).
# Sources: "build:" is relative to the Windows build folder, "repo:" to the repository,
# "doc:" to /usr/share/doc, "licence:" to /usr/share/common-licenses.
CONTENTS = [
    ("quorvel.exe", "program", "build:src/quorvel.exe"),
    ("quorvel_check.exe", "program", "build:check/quorvel_check.exe"),
    ("Quorvel.ini", "text", "repo:data/Quorvel.ini"),
    ("Data/camera_para.dat", "data", "repo:data/Data/camera_para.dat"),
    ("Data/patt.quorvel", "data", "repo:data/Data/patt.quorvel"),
    ("Quorvel.py", "data", "repo:companion/Quorvel.py"),
    ("Quorvel-script.ini", "text", "repo:packaging/Quorvel-script.ini"),
    ("marker.pdf", "made", "marker-pdf"),
    ("marker.png", "made", "marker-png"),
    ("README.txt", "text", "repo:packaging/README.txt"),
    ("calibrate/quorvel_calibrate.exe", "program", "build:tools/quorvel_calibrate.exe"),
    ("calibrate/board.pdf", "data", "repo:data/board/board.pdf"),
    ("calibrate/board.png", "data", "repo:data/board/board.png"),
    ("calibrate/README.txt", "text", "repo:packaging/calibrate.txt"),
    ("camera/quorvel_vcam.dll", "program", "build:winapps/vcam/quorvel_vcam.dll"),
    ("camera/quorvel_vcam.json", "text", "repo:winapps/vcam/quorvel_vcam.json"),
    ("camera/markers/quorvel.png", "data", "repo:data/markers/quorvel.png"),
    ("camera/Data/camera_para.dat", "data", "repo:data/Data/camera_para.dat"),
    ("camera/README.txt", "text", "repo:packaging/camera.txt"),
    ("licences/README.txt", "text", "repo:packaging/licences.txt"),
    ("licences/gcc-runtime.txt", "text", "doc:gcc-mingw-w64-base/copyright"),
    ("licences/GPL-3.txt", "text", "licence:GPL-3"),
    ("licences/mingw-w64.txt", "text", "doc:mingw-w64-common/copyright"),
]


def pe_checksum(data, field):
    """The PE image checksum: 16-bit words summed with carries folded, the checksum
    field itself counted as zero, plus the file's length."""
    total = 0
    for i in range(0, len(data) - len(data) % 2, 2):
        if i in (field, field + 2):
            continue
        total += data[i] | data[i + 1] << 8
        total = (total & 0xFFFF) + (total >> 16)
    if len(data) % 2:
        total += data[-1]
    total = (total & 0xFFFF) + (total >> 16)
    return (total + (total >> 16) & 0xFFFF) + len(data)


def strip_program(source, target):
    """strip stamps the PE header with the time it ran; the original link time is put
    back (and the checksum made to match), so the package does not change from run to
    run of the same build."""
    original = open(source, "rb").read()
    header = int.from_bytes(original[0x3C:0x40], "little")
    machine = int.from_bytes(original[header + 4:header + 6], "little")
    if original[:2] != b"MZ" or machine not in STRIP:
        raise SystemExit(f"make_package: {source} is not a Windows program we build")
    subprocess.run([STRIP[machine], "--strip-debug", "-o", target, source], check=True)
    data = bytearray(open(target, "rb").read())
    stamp = header + 8                   # IMAGE_FILE_HEADER.TimeDateStamp
    checksum = header + 24 + 64          # IMAGE_OPTIONAL_HEADER.CheckSum
    data[stamp:stamp + 4] = original[stamp:stamp + 4]
    data[checksum:checksum + 4] = pe_checksum(data, checksum).to_bytes(4, "little")
    open(target, "wb").write(data)


def version_of(build):
    header = os.path.join(build, "generated", "quorvel_version.h")
    try:
        text = open(header).read()
    except OSError:
        raise SystemExit(f"make_package: {header} is missing; configure {build} first")
    m = re.search(r'#define QUORVEL_VERSION "([^"]+)"', text)
    if not m:
        raise SystemExit(f"make_package: no QUORVEL_VERSION in {header}")
    return m.group(1)


def source_path(build, source):
    scheme, _, rest = source.partition(":")
    base = {"build": build, "repo": REPO, "doc": "/usr/share/doc",
            "licence": "/usr/share/common-licenses"}[scheme]
    return os.path.join(base, rest)


def stage(build, folder):
    """Writes every entry of CONTENTS under folder; returns the archive paths."""
    sys.path.insert(0, SHEETS)
    import marker_sheet  # Pillow and img2pdf: only where the sheet is drawn
    made = {}
    sheet_png = os.path.join(folder, "marker.png")
    sheet_pdf = os.path.join(folder, "marker.pdf")
    ini = os.path.join(REPO, "data", "Quorvel.ini")
    marker = os.path.join(REPO, "data", "markers", "quorvel.png")
    marker_sheet.main(["--marker", marker, "--ini", ini, "--png", sheet_png, "--pdf", sheet_pdf])
    made["marker-png"], made["marker-pdf"] = sheet_png, sheet_pdf

    names = []
    for name, kind, source in CONTENTS:
        target = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        names.append(name)
        if kind == "made":
            if made[source] != target:
                shutil.move(made[source], target)
            continue
        path = source_path(build, source)
        if not os.path.isfile(path):
            raise SystemExit(f"make_package: {path} is missing (for {name})")
        if kind == "program":
            strip_program(path, target)
        elif kind == "text":
            text = open(path, "rb").read().replace(b"\r\n", b"\n")
            open(target, "wb").write(text.replace(b"\n", b"\r\n"))
        else:
            shutil.copyfile(path, target)
    return names


def write_zip(folder, names, zip_path):
    os.makedirs(os.path.dirname(zip_path) or ".", exist_ok=True)
    tmp = zip_path + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name in sorted(names):
            info = zipfile.ZipInfo(f"{TOP}/{name}", STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(os.path.join(folder, *name.split("/")), "rb") as f:
                z.writestr(info, f.read())
    os.replace(tmp, zip_path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", required=True, help="the Windows build folder")
    ap.add_argument("--out", required=True, help="where the zip goes")
    ap.add_argument("--check", action="store_true", help="check the archive afterwards")
    args = ap.parse_args(argv)
    build = os.path.abspath(args.build)
    version = version_of(build)
    zip_path = os.path.join(os.path.abspath(args.out), ARCHIVE.format(version=version))
    with tempfile.TemporaryDirectory(prefix="quorvel-package-") as folder:
        names = stage(build, folder)
        write_zip(folder, names, zip_path)
    print(f"make_package: wrote {zip_path} ({len(names)} files, "
          f"{os.path.getsize(zip_path) // 1024} KiB)")
    if args.check:
        import check_package
        return check_package.main([zip_path, "--version", version, "--name", ARCHIVE, "--top", TOP,
                                   "--expect", ",".join(n for n, _, _ in CONTENTS)])
    return 0


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    sys.exit(main(sys.argv[1:]))
