"""The slow tick case: a script that never answers a cam line."""

import unittest

from e2e_support import FIXED, QUIT, ZERO_ANIM, Behaviour, ToolTestCase, camera, quit_at, scenario




class TickTimeoutTest(ToolTestCase):
    def test_unanswered_cam_line_ends_the_program_with_1(self):
        result = self.run_tool(behaviour=Behaviour(never_answer=True), timeout=60,
                               scenario_=scenario(cameras=[camera(scene={"motion": "none"})],
                                                  actions=[quit_at(30_000)]))
        # One cam line, its 10 s wait, then the shutdown's quit line and its own wait.
        self.assertRun(result, [], ZERO_ANIM + FIXED + QUIT, 1)
        connection = result.connections[0]
        cam_sent = next(c.at for c in connection.chunks if c.data.startswith(b"cam "))
        self.assertGreaterEqual(result.quit_at - cam_sent, 9.0)
        self.assertLess(result.exited_at, 40.0)
