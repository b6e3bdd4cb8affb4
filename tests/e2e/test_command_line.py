"""The command line that Quorvel.py passes: port and colour key, seen from outside."""

import unittest

from e2e_support import QUIT, ZERO_ANIM, ToolTestCase, quit_at, scenario
from tool_cases import ACCEPTED_COMMAND_LINES, REJECTED_COMMAND_LINES


class CommandLineTest(ToolTestCase):
    def test_rejected_command_lines_show_one_box_and_never_connect(self):
        cases = REJECTED_COMMAND_LINES
        for (args, box), result in self.run_cases(cases, lambda c: self.run_tool(args=c[0])):
            with self.subTest(args=args):
                self.assertRun(result, [box], b"", 0)
                self.assertEqual(result.connections, [])

    def test_accepted_command_lines_run_until_quit(self):
        cases = ACCEPTED_COMMAND_LINES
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
