"""The release as a user unpacks it: its own (32-bit) quorvel.exe, started in the
unpacked folder the way the script starts it, reads the packaged Quorvel.ini and Data
files, finds the Poser stand-in, connects, sends the sample settings' anim line and
stops at the camera list of a prefix without cameras, one quit line, exit 0."""

import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

from wine_support import CAMERA_NOT_FOUND, QUIT, REPO, Case, WineTestCase

sys.path.insert(0, os.path.join(REPO, "packaging"))
import make_package  # noqa: E402

PACKAGE_BUILD = os.environ.get("QUORVEL_PACKAGE_BUILD_DIR", "")


class PackageTest(WineTestCase):
    def test_the_unpacked_release_runs_from_its_folder(self):
        self.assertTrue(PACKAGE_BUILD, "QUORVEL_PACKAGE_BUILD_DIR names no build of the release")
        with tempfile.TemporaryDirectory(prefix="quorvel-wine-package-") as tmp:
            # Debian's python3 has the sheet's Pillow and img2pdf.
            made = subprocess.run(["/usr/bin/python3", make_package.__file__, "--build", PACKAGE_BUILD,
                                   "--out", tmp], capture_output=True, text=True)
            self.assertEqual(made.returncode, 0, made.stderr)
            version = make_package.version_of(PACKAGE_BUILD)
            with zipfile.ZipFile(os.path.join(tmp, make_package.ARCHIVE.format(version=version))) as z:
                z.extractall(tmp)
            folder = os.path.join(tmp, make_package.TOP)
            with open(os.path.join(folder, "quorvel.exe"), "rb") as f:
                head = f.read(4096)
            header = int.from_bytes(head[0x3C:0x40], "little")
            self.assertEqual(int.from_bytes(head[header + 4:header + 6], "little"), 0x014C,
                             "the release's quorvel.exe is not the 32-bit program")
            wine = self.run_wine(Case("the release", installed=folder))
            self.assertSide(wine, [CAMERA_NOT_FOUND], b"anim -1 -1 1 0\r\n" + QUIT, 0)


if __name__ == "__main__":
    unittest.main()
