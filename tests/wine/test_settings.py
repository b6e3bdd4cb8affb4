"""The settings file as the real profile reader gives it: the anim line, the boxes for
settings that stop the start-up, and the tracker's files named in them."""

import unittest

from wine_support import (CAMERA_NOT_FOUND, DATA_FILES, QUIT, SAMPLE_INI_PATH, Case,
                          WineTestCase)

MARKER = "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80.0\r\n"


def ini(animation=None, marker=MARKER):
    text = marker
    if animation is not None:
        text += "[ANIMATION]\r\n" + "".join(line + "\r\n" for line in animation)
    return text


def anim(fields):
    return f"anim {fields}\r\n".encode()


class AnimLineTest(WineTestCase):
    def test_animation_values(self):
        table = [
            (None, "0 0 0 0"),
            ([], "0 0 0 0"),
            (["min=10", "max=200", "step=2", "yoyo=on"], "10 200 2 1"),
            (["min=Current", "yoyo=ON"], "-1 0 0 1"),
            (["min=current", "max=CURRENT", "step=1", "yoyo=off"], "-1 -1 1 0"),
            (["min=C", "max=c", "step=c"], "-1 -1 0 0"),
            (["min=4294967295"], "-1 0 0 0"),
            (["max=2147483648"], "0 -2147483648 0 0"),
            (["step=-3"], "0 0 -3 0"),
            (["min=12abc", "max=abc", "step= 7 frames"], "12 0 7 0"),
            (["min=", "max=", "step=", "yoyo="], "0 0 0 0"),
            (["yoyo=online"], "0 0 0 1"),
            (["yoyo=o"], "0 0 0 0"),
            (["yoyo=yes"], "0 0 0 0"),
            (["yoyo=1"], "0 0 0 0"),
            (['min="7"', "max=  9  "], "7 9 0 0"),
            (["min='8'", "max=\"9'"], "8 0 0 0"),
            (["  min  =  5  ", "; max=6", "#step=7"], "5 0 0 0"),
            (["min=1", "min=2"], "1 0 0 0"),
            # Only 63 characters reach the scan: the trailing 2 is cut off.
            (["min=" + "0" * 62 + "12"], "1 0 0 0"),
        ]
        cases = [Case(" ".join(a) if a is not None else "no section", ini=ini(a)) for a, _ in table]
        for (case, posix, wine), (_, fields) in zip(self.run_both(cases), table):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, [CAMERA_NOT_FOUND], anim(fields) + QUIT, 0)

    def test_the_sample_settings_a_new_user_starts_with(self):
        with open(SAMPLE_INI_PATH, newline="") as f:
            sample = f.read()
        self.check([Case("data/Quorvel.ini", ini=sample)], [CAMERA_NOT_FOUND],
                   b"anim -1 -1 1 0\r\n" + QUIT, 0)

    def test_names_match_in_any_case_with_any_line_end(self):
        table = [
            "[marker]\r\nNAME=Data/patt.quorvel\r\nWidth=80mm\r\n[animation]\r\nMIN=5\r\nStep=1\r\n",
            "[MARKER]\nname=Data/patt.quorvel\nwidth=-2\n[ANIMATION]\nmin=5\nstep=1\n",
            "; settings\r\n[Other]\r\nmin=99\r\n[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=0\r\n"
            "[ANIMATION]\r\nmin=5\r\nstep=1\r\n",
            "[ MARKER ]\r\nname = Data/patt.quorvel\r\nwidth = 80\r\n[ANIMATION]\r\nmin = 5\r\nstep = 1\r\n",
            "\ufeff[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80\r\n[ANIMATION]\r\nmin=5\r\nstep=1\r\n",
        ]
        cases = [Case(repr(text[:24]), ini=text) for text in table]
        self.check(cases, [CAMERA_NOT_FOUND], b"anim 5 0 1 0\r\n" + QUIT, 0)


class FileFormTest(WineTestCase):
    def test_encodings_and_odd_lines(self):
        five = "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80\r\n[ANIMATION]\r\nmin=5\r\nstep=1\r\n"
        table = [
            ("UTF-16 with its mark", b"\xff\xfe" + five.encode("utf-16-le")),
            ("UTF-16 big-endian with its mark", b"\xfe\xff" + five.encode("utf-16-be")),
            ("UTF-8 with its mark", b"\xef\xbb\xbf" + five.encode()),
            ("a header without its bracket", five.replace("[ANIMATION]", "[ANIMATION]\r\n[OTHER")),
            ("the section twice", five + "[ANIMATION]\r\nmin=9\r\nstep=9\r\n"),
            ("tabs around the value", five.replace("min=5", "min\t=\t5\t")),
            ("no line end at the end", five.rstrip()),
            ("a NUL after the file", five.encode() + b"\0junk=1\r\n"),
        ]
        cases = [Case(name, ini=text) for name, text in table]
        self.check(cases, [CAMERA_NOT_FOUND], b"anim 5 0 1 0\r\n" + QUIT, 0)

    def test_a_key_without_a_value_hides_a_later_one(self):
        # The first line of the name decides; without '=' it has no value.
        text = "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80\r\n[ANIMATION]\r\nmin\r\nmin=5\r\nstep=1\r\n"
        self.check([Case("min, then min=5", ini=text)], [CAMERA_NOT_FOUND], b"anim 0 0 1 0\r\n" + QUIT, 0)


class SettingsErrorTest(WineTestCase):
    def test_missing_or_bad_marker_settings(self):
        not_found = "[Quorvel] .\\Quorvel.ini not found"
        name = "[Quorvel] .\\Quorvel.ini [MARKER] 'name' not found"
        width = "[Quorvel] .\\Quorvel.ini [MARKER] 'width' not found"
        table = [
            ("no file", None, not_found),
            ("empty file", "", not_found),
            ("no section", "name=Data/patt.quorvel\r\nwidth=80\r\n", not_found),
            ("only [ANIMATION]", "[ANIMATION]\r\nmin=1\r\n", name),
            ("no name", "[MARKER]\r\nwidth=80\r\n", name),
            ("empty name", "[MARKER]\r\nname=\r\nwidth=80\r\n", name),
            ("no width", "[MARKER]\r\nname=Data/patt.quorvel\r\n", width),
            ("empty width", "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=\r\n", width),
            ("width in quotes only", '[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=""\r\n', width),
            ("width not a number", "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=abc\r\n",
             "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"),
        ]
        # The box stays open a while: the quit line must come only after it.
        cases = [Case(n, ini=text, box_ms=300, dismiss_after_ms=300) for n, text, _ in table]
        for (case, posix, wine), (_, _, box) in zip(self.run_both(cases), table):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, [box], QUIT, 0)
                for side in (posix, wine):
                    self.assertLess(side.box_times[0], side.quit_at)
                self.assertEqual(wine.owners, ["none"])


class TrackerFilesTest(WineTestCase):
    def test_missing_files_name_their_paths_as_written(self):
        absolute = "C:/nowhere/at/all/patt.quorvel"
        table = [
            ("both missing", (), MARKER, "[Quorvel] can not load camera parameter <./Data/camera_para.dat>"),
            ("pattern missing", ("camera_para.dat",), MARKER,
             "[Quorvel] can not load marker pattern <Data/patt.quorvel>"),
            ("absolute pattern path", DATA_FILES, f"[MARKER]\r\nname={absolute}\r\nwidth=80\r\n",
             f"[Quorvel] can not load marker pattern <{absolute}>"),
            # The path's buffer holds 259 characters and its end.
            ("a name longer than the path", DATA_FILES, f"[MARKER]\r\nname={'d' * 300}.pat\r\nwidth=80\r\n",
             f"[Quorvel] can not load marker pattern <{'d' * 259}>"),
        ]
        cases = [Case(n, data=data, ini=text) for n, data, text, _ in table]
        for (case, posix, wine), (_, _, _, box) in zip(self.run_both(cases), table):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, [box], b"anim 0 0 0 0\r\n" + QUIT, 0)
                # The dialog exists by now and owns the box.
                self.assertEqual(wine.owners, ["Quorvel"])


if __name__ == "__main__":
    unittest.main()
