"""The settings file as the real profile reader gives it: the anim line, the boxes for
settings that stop the start-up, and the tracker's files named in them."""

import unittest

from wine_support import CAMERA_NOT_FOUND, DATA_FILES, QUIT, SAMPLE_INI_PATH, Case, WineTestCase
from tool_cases import (ANIM_FIVE_FILES, ANIMATION_VALUES, SETTINGS_ERRORS, ini,
                        missing_tracker_files)  # noqa: E402  (tests/e2e, on the path once wine_support is in)


def anim(fields):
    return f"anim {fields}\r\n".encode()


class AnimLineTest(WineTestCase):
    def test_animation_values(self):
        table = ANIMATION_VALUES + [
            (["min=current", "max=CURRENT", "step=1", "yoyo=off"], "-1 -1 1 0"),
            (["min='8'", "max=\"9'"], "8 0 0 0"),
            (["  min  =  5  ", "; max=6", "#step=7"], "5 0 0 0"),
            (["min=1", "min=2"], "1 0 0 0"),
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
        table = ANIM_FIVE_FILES + [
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
        table = SETTINGS_ERRORS
        # The box stays open a while: the quit line must come only after it.
        cases = [Case(n, ini=text, box_ms=300, dismiss_after_ms=300) for n, text, _ in table]
        for (case, posix, wine), (_, _, box) in zip(self.run_both(cases), table):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, [box], QUIT, 0)
                for label, side in (("posix", posix), ("wine", wine)):
                    with self.subTest(side=label):
                        self.assertIsNotNone(side.quit_at, f"no quit line: {side.stderr}")
                        self.assertLess(self.first_box_at(side), side.quit_at)
                self.assertEqual(wine.owners, ["none"])


class TrackerFilesTest(WineTestCase):
    def test_missing_files_name_their_paths_as_written(self):
        table = missing_tracker_files("C:/nowhere/at/all/patt.quorvel") + [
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
