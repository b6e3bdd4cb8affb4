"""The command line that Quorvel.py passes: port and colour key, seen from outside."""

import unittest

from e2e_support import QUIT, ZERO_ANIM, ToolTestCase, quit_at, scenario

CALLED_BY = "[Quorvel] This program is called by Quorvel.py"
BAD_PORT = "[Quorvel] illegal TCP port number"
BAD_KEY = "[Quorvel] illegal color key"


class CommandLineTest(ToolTestCase):
    def test_rejected_command_lines_show_one_box_and_never_connect(self):
        # "{port}" is the stand-in's own listening port, so a tool that went on
        # regardless would be seen connecting.
        cases = [
            ([], CALLED_BY),
            (["{port}"], CALLED_BY),
            (["abc", "ff"], CALLED_BY),
            (["{port}", "zz"], CALLED_BY),
            (["0", "ff"], BAD_PORT),
            (["-1", "ff"], BAD_PORT),
            (["65536", "ff"], BAD_PORT),
            (["{port}", "1000000"], BAD_KEY),
            (["{port}", "80000000"], BAD_KEY),
        ]
        for (args, box), result in self.run_cases(cases, lambda c: self.run_tool(args=c[0])):
            with self.subTest(args=args):
                self.assertRun(result, [box], b"", 0)
                self.assertEqual(result.connections, [])

    def test_accepted_command_lines_run_until_quit(self):
        cases = [
            ["{port}", "ff00ff"],
            ["{port}", "FFFFFF"],
            ["{port}", "0"],
            ["{port}", "ff00ff", "and", "further", "words"],
        ]
        run = lambda args: self.run_tool(args=args, scenario_=scenario(actions=[quit_at()]))  # noqa: E731
        for args, result in self.run_cases(cases, run):
            with self.subTest(args=args):
                self.assertRun(result, [], ZERO_ANIM + QUIT, 0)

    def test_the_outermost_ports_are_accepted(self):
        # The boundary ports need a listener on exactly that port; when another
        # program holds it there is nothing to learn here.
        for port, key in ((65535, "FFFFFF"), (1, "0")):
            with self.subTest(port=port):
                try:
                    result = self.run_tool(args=[str(port), key], port=port,
                                           scenario_=scenario(actions=[quit_at()]))
                except OSError as e:
                    self.skipTest(f"port {port} is not free here: {e}")
                self.assertRun(result, [], ZERO_ANIM + QUIT, 0)


if __name__ == "__main__":
    unittest.main()
