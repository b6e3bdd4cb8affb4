"""The Windows release: the archive as make_package.py writes it passes every check,
two runs give the same bytes, and each kind of broken archive is caught by the checker.

Needs QUORVEL_PACKAGE_BUILD_DIR (the built 32-bit Windows build folder) and Debian's python3 with
python3-pil and img2pdf; CMake runs this module with /usr/bin/python3.
"""

import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "packaging"))
import check_package  # noqa: E402
import make_package  # noqa: E402

BUILD = os.environ.get("QUORVEL_PACKAGE_BUILD_DIR", "")


def quiet(fn, *args):
    """Runs a checker entry point, returning its exit code and what it printed."""
    out, err = io.StringIO(), io.StringIO()
    old = sys.stdout, sys.stderr
    sys.stdout, sys.stderr = out, err
    try:
        return fn(*args), out.getvalue() + err.getvalue()
    finally:
        sys.stdout, sys.stderr = old


@unittest.skipUnless(BUILD, "QUORVEL_PACKAGE_BUILD_DIR is not set")
class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quorvel-package-test-")
        cls.version = make_package.version_of(BUILD)
        code, cls.log = quiet(make_package.main, ["--build", BUILD, "--out", cls.tmp])
        assert code == 0, cls.log
        cls.zip = os.path.join(cls.tmp, make_package.ARCHIVE.format(version=cls.version))
        cls.expected = ",".join(n for n, _, _ in make_package.CONTENTS)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def check(self, zip_path, version=None):
        return quiet(check_package.main, [zip_path, "--version", version or self.version,
                                          "--name", make_package.ARCHIVE, "--expect", self.expected])

    def test_the_archive_passes_every_check(self):
        code, log = self.check(self.zip)
        self.assertEqual(code, 0, log)
        self.assertIn("the marker square 80.00 x 80.00 mm", log)
        self.assertIn(f"dialog shows ver{self.version}", log)

    def test_two_runs_give_the_same_archive(self):
        again = os.path.join(self.tmp, "again")
        code, log = quiet(make_package.main, ["--build", BUILD, "--out", again])
        self.assertEqual(code, 0, log)
        with open(self.zip, "rb") as a, open(os.path.join(again, os.path.basename(self.zip)), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def rewrite(self, name, change):
        """A copy of the archive with each entry passed through change(name, bytes);
        change returns None to leave the entry out, or (bytes, name) to move it."""
        path = os.path.join(self.tmp, name, os.path.basename(self.zip))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with zipfile.ZipFile(self.zip) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as dst:
            for info in src.infolist():
                data = change(info.filename, src.read(info))
                if isinstance(data, tuple):   # (bytes, the entry's new name)
                    data, info.filename = data
                if data is not None:
                    dst.writestr(info, data)
        return path

    def test_broken_archives_are_caught(self):
        ini = open(os.path.join(REPO, "data", "Quorvel.ini"), "rb").read()
        unstripped = open(os.path.join(BUILD, "src", "quorvel.exe"), "rb").read()
        top = make_package.TOP + "/"

        def only(entry, change):
            return lambda n, d: change(d) if n == top + entry else d

        cases = [
            ("a missing file", lambda n, d: None if n == top + "Data/patt.quorvel" else d, "missing"),
            ("an empty program", only("quorvel.exe", lambda d: b""), "quorvel.exe is 0 bytes"),
            ("settings claiming another width", only("Quorvel.ini", lambda d: ini.replace(b"width=80.0", b"width=60.0")),
             "Quorvel.ini says 60 mm"),
            ("a program with debug sections", only("quorvel.exe", lambda d: unstripped), "debug sections"),
            ("a path of the build machine", only("README.txt", lambda d: d + REPO.encode()), "holds"),
            ("a build folder in a text",
             only("camera/README.txt", lambda d: d + b"Copy build-win32/winapps/vcam/quorvel_vcam.dll.\r\n"),
             "names a build folder"),
            ("Wine in a text", only("calibrate/README.txt", lambda d: d + b"Under Wine this works too.\r\n"),
             "names Wine"),
            ("Markdown in a text", only("README.txt", lambda d: d + b"See [the guide](docs/poser.md).\r\n"),
             "names Markdown"),
            ("a pointer to an unshipped file",
             only("Quorvel-script.ini", lambda d: d + b"; all settings: see Settings.txt\r\n"),
             "Quorvel-script.ini points to Settings.txt"),
            ("a top-level entry README.txt leaves out",
             only("README.txt", lambda d: b"\r\n".join(l for l in d.split(b"\r\n") if b"licences" not in l)),
             "README.txt does not say what licences is"),
            ("an entry outside the folder",
             lambda n, d: d if n != top + "marker.png" else (d, "marker.png"), "entries outside the folder"),
        ]
        for what, change, message in cases:
            with self.subTest(what):
                code, log = self.check(self.rewrite(what.replace(" ", "-"), change))
                self.assertEqual(code, 1, log)
                self.assertIn(message, log)

    def test_the_script_unpacked_beside_the_tool_finds_it(self):
        import importlib.util
        unpacked = os.path.join(self.tmp, "unpacked")
        with zipfile.ZipFile(self.zip) as z:
            z.extractall(unpacked)
        # Extracting anywhere gives the one folder the texts speak of.
        self.assertEqual(os.listdir(unpacked), [make_package.TOP])
        folder = os.path.join(unpacked, make_package.TOP)
        spec = importlib.util.spec_from_file_location("quorvel_script_under_test",
                                                      os.path.join(folder, "Quorvel.py"))
        script = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(script)
        os.environ.pop("QUORVEL_SCRIPT_INI", None)
        settings = script.load_settings(folder)
        self.assertEqual(os.path.normpath(settings.tool), os.path.join(folder, "quorvel.exe"))
        self.assertTrue(os.path.isfile(settings.tool))

    def test_an_archive_named_for_another_version_is_caught(self):
        code, log = self.check(self.zip, version="9.9.9")
        self.assertEqual(code, 1)
        self.assertIn("not named for version 9.9.9", log)


if __name__ == "__main__":
    unittest.main()
