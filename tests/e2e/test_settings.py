"""The settings file seen from the script's side: the anim line it produces, and the
boxes for settings that stop the start-up."""

import unittest

from e2e_support import QUIT, ToolTestCase, quit_at, scenario
from tool_cases import ANIM_FIVE_FILES, ANIMATION_VALUES, SETTINGS_ERRORS, ini


class AnimLineTest(ToolTestCase):
    def test_animation_values(self):
        cases = ANIMATION_VALUES
        run = lambda c: self.run_tool(ini=ini(c[0]), scenario_=scenario(actions=[quit_at()]))  # noqa: E731
        for (animation, fields), result in self.run_cases(cases, run):
            with self.subTest(animation=animation):
                self.assertRun(result, [], f"anim {fields}\r\n".encode() + QUIT, 0)

    def test_section_and_key_names_match_in_any_case_and_any_line_end(self):
        cases = ANIM_FIVE_FILES
        run = lambda text: self.run_tool(ini=text, scenario_=scenario(actions=[quit_at()]))  # noqa: E731
        for text, result in self.run_cases(cases, run):
            with self.subTest(ini=text):
                self.assertRun(result, [], b"anim 5 0 1 0\r\n" + QUIT, 0)


class SettingsErrorTest(ToolTestCase):
    def test_missing_or_bad_marker_settings(self):
        cases = SETTINGS_ERRORS
        # The box stays open a while: the quit line must come only after it.
        run = lambda c: self.run_tool(ini=c[1], scenario_=scenario(  # noqa: E731
            actions=[quit_at(2000)], dismiss_after_ms=300))
        for (name_, _, box), result in self.run_cases(cases, run):
            with self.subTest(name_):
                self.assertRun(result, [box], QUIT, 0)
                self.assertLess(result.box_times[0], result.quit_at)


if __name__ == "__main__":
    unittest.main()
