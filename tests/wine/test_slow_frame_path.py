"""The frame path's slow case: a script that never answers a cam line, which the tool
waits out for 10 s, and then the quit line's answer for another 10 s."""

import unittest

from test_frame_path import NAMES, FramePathTestCase, blank, quit_after
from wine_support import QUIT, ZERO_ANIM, Behaviour, Case

from e2e_support import FIXED  # noqa: E402  (wine_support puts its folder on the path)


class SlowFramePathTest(FramePathTestCase):
    def test_a_script_that_never_answers(self):
        case = Case("never answers", behaviour=Behaviour(never_answer=True), timeout=40, **quit_after(30000))
        for _, posix, wine in self.run_frames([(case, [blank(NAMES[0]), blank(NAMES[1])])]):
            for side, run in self.both(posix, wine):
                with self.subTest(side=side):
                    r = run.result
                    self.assertEqual(r.exit_code, 1, r.stderr)
                    self.assertEqual(r.lines, [ZERO_ANIM, FIXED, QUIT])
                    # A receive that times out shows no box.
                    self.assertEqual(r.boxes, [])
                    conn = r.connections[0]
                    cam_sent = next(ch.at for ch in conn.chunks if ch.data.startswith(b"cam "))
                    # The cam line's answer is awaited 10 s, then the quit line's.
                    self.assertGreater(conn.quit_at - cam_sent, 9.0)
                    self.assertLess(conn.quit_at - cam_sent, 12.0)
                    self.assertGreater(r.exited_at - conn.quit_at, 9.0)


if __name__ == "__main__":
    unittest.main()
