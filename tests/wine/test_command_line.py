"""The command line that Quorvel.py passes, on both Windows: the C runtime's split of
the command line and the scan of port and key must give the same answers."""

import unittest

from wine_support import CAMERA_NOT_FOUND, QUIT, ZERO_ANIM, Case, WineTestCase
from tool_cases import ACCEPTED_COMMAND_LINES, BAD_KEY, BAD_PORT, REJECTED_COMMAND_LINES  # noqa: E402  (tests/e2e, on the path once wine_support is in)


class CommandLineTest(WineTestCase):
    def test_rejected_command_lines_show_one_box_and_never_connect(self):
        table = REJECTED_COMMAND_LINES + [
            (["{port}", "-1"], BAD_KEY),
            # Beyond 32 bits: never wrapped into range, on either Windows.
            (["4294972296", "ff"], BAD_PORT),
            (["99999999999", "ff"], BAD_PORT),
            (["{port}", "100000000ff"], BAD_KEY),
            (["{port}", "-ffffffff"], BAD_KEY),
        ]
        cases = [Case(" ".join(args) or "empty", args=args) for args, _ in table]
        for (case, posix, wine), (_, box) in zip(self.run_both(cases), table):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, [box], b"", 0)
                self.assertEqual(wine.connections, [])
                self.assertEqual(wine.owners, ["none"])

    def test_accepted_command_lines_go_on_to_the_camera_list(self):
        table = ACCEPTED_COMMAND_LINES + [
            ["+{port}", "+ff"],
            ["{port}", "0xff00ff"],
            ["{port}", "ff00ffzz"],
            ["{port}\tff"],
        ]
        cases = [Case(" ".join(args), args=args) for args in table]
        self.check(cases, [CAMERA_NOT_FOUND], ZERO_ANIM + QUIT, 0)


if __name__ == "__main__":
    unittest.main()
