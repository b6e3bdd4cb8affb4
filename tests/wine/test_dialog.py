"""The user at the control dialog while a start-up box owned by it is open: the dialog
is disabled, so Quit and the close button do nothing, and Escape goes to the box in
front and closes it.  Either way the start-up ends after the box, with one quit line
and exit code 0."""

import unittest

from wine_support import CAMERA_NOT_FOUND, QUIT, ZERO_ANIM, Case, WineTestCase

BOX_MS = 2500


class OwnedBoxTest(WineTestCase):
    def test_quit_escape_and_close_while_the_camera_box_is_open(self):
        table = [
            # name, robot steps, the same user on the POSIX layer, the box closes early
            ("Quit", ["wait-boxes 1", "click 105"], {"command": 105}, False),
            ("close button", ["wait-boxes 1", "close"], {"close": True}, False),
            ("Escape", ["wait-boxes 1", "escape"], {"key": "Escape"}, True),
        ]
        cases = [Case(name, steps=steps, box_ms=BOX_MS, actions=[dict(action, at_ms=300)],
                      dismiss_after_ms=BOX_MS) for name, steps, action, _ in table]
        for (case, posix, wine), (_, _, _, early) in zip(self.run_both(cases), table):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, [CAMERA_NOT_FOUND], ZERO_ANIM + QUIT, 0)
                self.assertEqual(wine.owners, ["Quorvel"])
                if early:
                    self.assertIn("escape box", wine.events)
                else:
                    self.assertIn("ignored " + case.steps[-1].split()[0] + ": the dialog is disabled",
                                  wine.events)
                if not early:
                    # The box stays open its whole time, and only a closed box lets the
                    # start-up go on to its quit line. (A load can only make it later, so
                    # this holds on a busy machine too; the Escape case is shown by the
                    # robot's own "escape box" instead of by a clock.)
                    for side in (posix, wine):
                        self.assertGreaterEqual(side.quit_at, BOX_MS / 1000, side.stderr)


if __name__ == "__main__":
    unittest.main()
