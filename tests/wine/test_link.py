"""The link's ends on both Windows: a script that hangs up, early or on the quit line.
Winsock under Wine and our sockets must agree on what the tool's send and recv see."""

import unittest

from wine_support import CAMERA_NOT_FOUND, QUIT, ZERO_ANIM, Behaviour, Case, WineTestCase


class HangUpTest(WineTestCase):
    def test_a_script_that_hangs_up(self):
        table = [
            # The answer to the quit line is the end of the connection: recv gives 0 at
            # once, which is no failure.
            ("on the quit line", Behaviour(close_on_quit=True), ZERO_ANIM + QUIT),
            # Gone while the box is open: the quit line still goes out into the closed
            # connection without a failure, and the receive sees the end.
            ("while the first box is open", Behaviour(hang_up_after_ms=200), ZERO_ANIM),
        ]
        cases = [Case(name, behaviour=b, box_ms=800, dismiss_after_ms=800) for name, b, _ in table]
        for (case, posix, wine), (_, _, received) in zip(self.run_both(cases), table):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, [CAMERA_NOT_FOUND], received, 0)
                for label, side in (("posix", posix), ("wine", wine)):
                    # No wait for the 10 s receive time-out: counted from the box's
                    # opening, that would end 10.8 s later at the earliest.
                    with self.subTest(side=label):
                        opened = self.first_box_at(side)
                        self.assertLess(side.exited_at - opened, 8, side.stderr)


if __name__ == "__main__":
    unittest.main()
