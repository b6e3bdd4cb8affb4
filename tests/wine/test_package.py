"""The release as a user unpacks it: its own (32-bit) quorvel.exe, started in the
unpacked folder the way the script starts it, reads the packaged Quorvel.ini and Data
files, finds the Poser stand-in, connects, sends the sample settings' anim line and
stops at the camera list of a prefix without cameras, one quit line, exit 0. Its
quorvel_check.exe, run there beside the Poser stand-in, writes its report with every
section filled or marked as what Wine cannot do."""

import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

from wine_support import (CAMERA_NOT_FOUND, POSER_STANDIN, QUIT, REPO, ROBOT, WINE, Case, WineTestCase, desktop_name,
                          dos_path, layout)

import standin  # noqa: E402  (wine_support puts the stand-in's folder on the path)
from e2e_support import POSER_DESKTOP  # noqa: E402

sys.path.insert(0, os.path.join(REPO, "packaging"))
import make_package  # noqa: E402

PACKAGE_BUILD = os.environ.get("QUORVEL_PACKAGE_BUILD_DIR", "")


class PackageTest(WineTestCase):
    def unpack(self, tmp):
        self.assertTrue(PACKAGE_BUILD, "QUORVEL_PACKAGE_BUILD_DIR names no build of the release")
        # Debian's python3 has the sheet's Pillow and img2pdf.
        made = subprocess.run(["/usr/bin/python3", make_package.__file__, "--build", PACKAGE_BUILD,
                               "--out", tmp], capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        version = make_package.version_of(PACKAGE_BUILD)
        with zipfile.ZipFile(os.path.join(tmp, make_package.ARCHIVE.format(version=version))) as z:
            z.extractall(tmp)
        return os.path.join(tmp, make_package.TOP)

    def test_the_check_program_reports_from_the_release(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-wine-package-") as tmp:
            folder = self.unpack(tmp)
            layout_file = os.path.join(tmp, "layout.txt")
            with open(layout_file, "w") as f:
                f.write(layout(POSER_DESKTOP))
            # The robot lays out the Poser stand-in (its view in the key) and closes any box.
            launcher = [WINE, ROBOT, "--desktop", desktop_name(), "--poser", dos_path(POSER_STANDIN),
                        dos_path(layout_file), "ff00ff", "--box-ms", "0", "--timeout", "60", "--"]
            result = standin.run_tool(dos_path(os.path.join(folder, "quorvel_check.exe")), args=["--no-box"],
                                      cwd=folder, env=self.prefix.env(), timeout=90, launcher=launcher)
            self.assertFalse(result.timed_out, result.stderr)
            self.assertEqual(result.exit_code, 0, result.stderr)
            with open(os.path.join(folder, "quorvel-check.txt"), newline="") as f:
                report = f.read()
        sections = report.split("== ")
        self.assertEqual([s.split(" ==")[0] for s in sections[1:]], ["System", "Display", "Cameras"], report)
        self.assertIn("This program: 32-bit, as the release's quorvel.exe; running under Wine", report)
        # A 64-bit prefix runs the 32-bit release as WOW64 does; a 32-bit one has no guests.
        wow64 = os.path.isdir(os.path.join(self.prefix.path, "drive_c", "windows", "syswow64"))
        self.assertIn("A 32-bit program on 64-bit Windows: "
                      + ("yes, this one runs as one (WOW64)" if wow64 else "no, this Windows is 32-bit"), report)
        self.assertRegex(report, r"Windows, as the tool sees it: \d+\.\d+\.\d+")
        self.assertIn("Key path the tool would choose: ", report)
        self.assertIn("Key window: Poser's document window, found as the tool finds it", report)
        # Each source the tool knows: an answer, or what Wine cannot do.
        for source in ("screen, popup excluded from capture:", "the key window's own DC:",
                       "the screen with the popup on it:"):
            line = next((l for l in report.splitlines() if l.strip().startswith(source)), "")
            self.assertRegex(line, r"showed |not available here", report)
        # The prefix has no camera: the tool's own box says so, and the check goes on to its end.
        self.assertIn(CAMERA_NOT_FOUND, result.boxes)
        self.assertIn("No camera list", report)
        self.assertNotIn("Formats of camera", report, "formats listed with no camera")
        self.assertTrue(report.rstrip().endswith("End of the check."), report)

    def test_the_check_without_poser_says_what_it_could_see_and_shows_its_summary_box(self):
        # A double-click with Poser not running: the check's own OpenGL view, or where
        # this Wine's 32-bit half has no OpenGL, that said as "not available here"; then
        # the summary in a box, which the robot reads and closes.
        with tempfile.TemporaryDirectory(prefix="quorvel-wine-package-") as tmp:
            folder = self.unpack(tmp)
            launcher = [WINE, ROBOT, "--desktop", desktop_name(), "--box-ms", "300", "--timeout", "60", "--"]
            result = standin.run_tool(dos_path(os.path.join(folder, "quorvel_check.exe")), args=["--seconds", "1"],
                                      cwd=folder, env=self.prefix.env(), timeout=90, launcher=launcher)
            self.assertFalse(result.timed_out, result.stderr)
            self.assertEqual(result.exit_code, 0, result.stderr)
            with open(os.path.join(folder, "quorvel-check.txt"), newline="") as f:
                report = f.read()
        display = report.split("== Display ==")[1].split("== Cameras ==")[0]
        if "an OpenGL window of our own: not available here" in display:
            self.assertIn("Display: not checked (no Poser, no OpenGL window).", [t for _, t in result.stderr])
        else:
            self.assertIn("Key window: Poser is not running; an OpenGL window of our own, painted in the key", display)
            self.assertRegex(display, r"A source that shows the key: |No source showed the key")
        # The camera box first, then the summary's: its first line is the box line, the
        # rest of its text follows on the lines after it.
        self.assertEqual(result.boxes, [CAMERA_NOT_FOUND, "[Quorvel check] Key path: software colour key."]
                         if "software" in report.split("Key path the tool would choose: ")[1].split("\r\n")[0]
                         else [CAMERA_NOT_FOUND, "[Quorvel check] Key path: Overlay Mixer (classic)."], result.stderr)
        lines = [t for _, t in result.stderr]
        after = lines[lines.index(result.boxes[1]) + 1:]
        self.assertIn("Cameras: none found.", after)
        self.assertTrue(any(t.startswith("The whole report: ") and t.endswith("quorvel-check.txt") for t in after),
                        after)
        self.assertTrue(report.rstrip().endswith("End of the check."), report)

    def test_the_unpacked_release_runs_from_its_folder(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-wine-package-") as tmp:
            folder = self.unpack(tmp)
            with open(os.path.join(folder, "quorvel.exe"), "rb") as f:
                head = f.read(4096)
            header = int.from_bytes(head[0x3C:0x40], "little")
            self.assertEqual(int.from_bytes(head[header + 4:header + 6], "little"), 0x014C,
                             "the release's quorvel.exe is not the 32-bit program")
            wine = self.run_wine(Case("the release", installed=folder))
            self.assertSide(wine, [CAMERA_NOT_FOUND], b"anim -1 -1 1 0\r\n" + QUIT, 0)


if __name__ == "__main__":
    unittest.main()
