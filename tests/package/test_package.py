"""The Windows release: the archive as make_package.py writes it passes every check,
two runs give the same bytes, and each kind of broken archive is caught by the checker.

Needs QUORVEL_WIN_BUILD_DIR (a built Windows build folder) and Debian's python3 with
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

BUILD = os.environ.get("QUORVEL_WIN_BUILD_DIR", "")


def quiet(fn, *args):
    """Runs a checker entry point, returning its exit code and what it printed."""
    out, err = io.StringIO(), io.StringIO()
    old = sys.stdout, sys.stderr
    sys.stdout, sys.stderr = out, err
    try:
        return fn(*args), out.getvalue() + err.getvalue()
    finally:
        sys.stdout, sys.stderr = old


@unittest.skipUnless(BUILD, "QUORVEL_WIN_BUILD_DIR is not set")
class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quorvel-package-test-")
        cls.version = make_package.version_of(BUILD)
        code, cls.log = quiet(make_package.main, ["--build", BUILD, "--out", cls.tmp])
        assert code == 0, cls.log
        cls.zip = os.path.join(cls.tmp, f"quorvel-{cls.version}-win64.zip")
        cls.expected = ",".join(n for n, _, _ in make_package.CONTENTS)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def check(self, zip_path, version=None):
        return quiet(check_package.main, [zip_path, "--version", version or self.version,
                                          "--expect", self.expected])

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
        change returns None to leave the entry out."""
        path = os.path.join(self.tmp, name, os.path.basename(self.zip))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with zipfile.ZipFile(self.zip) as src, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as dst:
            for info in src.infolist():
                data = change(info.filename, src.read(info))
                if data is not None:
                    dst.writestr(info, data)
        return path

    def test_broken_archives_are_caught(self):
        ini = open(os.path.join(REPO, "data", "Quorvel.ini"), "rb").read()
        unstripped = open(os.path.join(BUILD, "src", "quorvel.exe"), "rb").read()
        cases = [
            ("a missing file", lambda n, d: None if n == "Data/patt.quorvel" else d, "missing"),
            ("an empty program", lambda n, d: b"" if n == "quorvel.exe" else d, "quorvel.exe is 0 bytes"),
            ("settings claiming another width",
             lambda n, d: ini.replace(b"width=80.0", b"width=60.0") if n == "Quorvel.ini" else d,
             "Quorvel.ini says 60 mm"),
            ("a program with debug sections", lambda n, d: unstripped if n == "quorvel.exe" else d,
             "debug sections"),
            ("a path of the build machine",
             lambda n, d: d + REPO.encode() if n == "README.txt" else d, "holds"),
        ]
        for what, change, message in cases:
            with self.subTest(what):
                code, log = self.check(self.rewrite(what.replace(" ", "-"), change))
                self.assertEqual(code, 1, log)
                self.assertIn(message, log)

    def test_the_script_unpacked_beside_the_tool_finds_it(self):
        import importlib.util
        folder = os.path.join(self.tmp, "unpacked")
        with zipfile.ZipFile(self.zip) as z:
            z.extractall(folder)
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
