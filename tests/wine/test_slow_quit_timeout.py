"""The one slow Wine case: a script that never answers the quit line, so the tool
waits out the receive time-out that Winsock under Wine applies (SO_RCVTIMEO)."""

import unittest

from wine_support import CAMERA_NOT_FOUND, QUIT, ZERO_ANIM, Behaviour, Case, WineTestCase


class QuitTimeoutTest(WineTestCase):
    def test_unanswered_quit_line_waits_out_the_receive_time_out(self):
        case = Case("silent script", behaviour=Behaviour(never_answer=True), timeout=45)
        for _, posix, wine in self.run_both([case]):
            self.assertBoth(posix, wine, [CAMERA_NOT_FOUND], ZERO_ANIM + QUIT, 0)
            for side in (posix, wine):
                # 10 s; the upper bound only catches a tool that waits for ever.
                self.assertGreaterEqual(side.shutdown_seconds, 9.0, side.stderr)
                self.assertLess(side.shutdown_seconds, 30.0, side.stderr)


if __name__ == "__main__":
    unittest.main()
