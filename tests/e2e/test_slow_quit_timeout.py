"""The one slow test: a script that never answers the quit line."""

import unittest

from e2e_support import QUIT, ZERO_ANIM, Behaviour, ToolTestCase, quit_at, scenario


class QuitTimeoutTest(ToolTestCase):
    def test_unanswered_quit_line_waits_out_the_receive_time_out(self):
        result = self.run_tool(behaviour=Behaviour(never_answer=True),
                               scenario_=scenario(actions=[quit_at()]), timeout=60)
        self.assertRun(result, [], ZERO_ANIM + QUIT, 0)
        # The link's receive time-out is 10 s; the bound above is only there to catch
        # a tool that waits for ever.
        self.assertGreaterEqual(result.shutdown_seconds, 9.0)
        self.assertLess(result.shutdown_seconds, 30.0)


if __name__ == "__main__":
    unittest.main()
