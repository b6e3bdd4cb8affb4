"""The settings file seen from the script's side: the anim line it produces, and the
boxes for settings that stop the start-up."""

import unittest

from e2e_support import QUIT, ToolTestCase, quit_at, scenario

MARKER = "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80.0\r\n"


def ini(animation=None, marker=MARKER):
    text = marker
    if animation is not None:
        text += "[ANIMATION]\r\n" + "".join(line + "\r\n" for line in animation)
    return text


class AnimLineTest(ToolTestCase):
    def test_animation_values(self):
        cases = [
            (None, "0 0 0 0"),
            ([], "0 0 0 0"),
            (["min=10", "max=200", "step=2", "yoyo=on"], "10 200 2 1"),
            (["min=Current", "yoyo=ON"], "-1 0 0 1"),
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
            # Only 63 characters reach the scan: the trailing 2 is cut off.
            (["min=" + "0" * 62 + "12"], "1 0 0 0"),
        ]
        run = lambda c: self.run_tool(ini=ini(c[0]), scenario_=scenario(actions=[quit_at()]))  # noqa: E731
        for (animation, fields), result in self.run_cases(cases, run):
            with self.subTest(animation=animation):
                self.assertRun(result, [], f"anim {fields}\r\n".encode() + QUIT, 0)

    def test_section_and_key_names_match_in_any_case_and_any_line_end(self):
        cases = [
            "[marker]\r\nNAME=Data/patt.quorvel\r\nWidth=80mm\r\n[animation]\r\nMIN=5\r\nStep=1\r\n",
            "[MARKER]\nname=Data/patt.quorvel\nwidth=2\n[ANIMATION]\nmin=5\nstep=1\n",
            "; settings\r\n[Other]\r\nmin=99\r\n[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=0.5\r\n"
            "[ANIMATION]\r\nmin=5\r\nstep=1\r\n",
        ]
        run = lambda text: self.run_tool(ini=text, scenario_=scenario(actions=[quit_at()]))  # noqa: E731
        for text, result in self.run_cases(cases, run):
            with self.subTest(ini=text):
                self.assertRun(result, [], b"anim 5 0 1 0\r\n" + QUIT, 0)


class SettingsErrorTest(ToolTestCase):
    def test_missing_or_bad_marker_settings(self):
        not_found = "[Quorvel] .\\Quorvel.ini not found"
        name = "[Quorvel] .\\Quorvel.ini [MARKER] 'name' not found"
        width = "[Quorvel] .\\Quorvel.ini [MARKER] 'width' not found"
        cases = [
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
            # a number, but no marker's width: the fixed pose would be sent for ever
            *((f"width {w}", f"[MARKER]\r\nname=Data/patt.quorvel\r\nwidth={w}\r\n",
               "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal") for w in ("0", "-80", "nan", "inf", "1e300")),
        ]
        # The box stays open a while: the quit line must come only after it.
        run = lambda c: self.run_tool(ini=c[1], scenario_=scenario(  # noqa: E731
            actions=[quit_at(2000)], dismiss_after_ms=300))
        for (name_, _, box), result in self.run_cases(cases, run):
            with self.subTest(name_):
                self.assertRun(result, [box], QUIT, 0)
                self.assertLess(result.box_times[0], result.quit_at)


if __name__ == "__main__":
    unittest.main()
