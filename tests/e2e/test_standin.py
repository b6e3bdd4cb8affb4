"""The stand-in itself, driven by a scripted client: the whole-program tests trust what
it records and how it misbehaves, so each behaviour is shown here once."""

import json
import os
import signal
import sys
import unittest

import e2e_support  # noqa: F401  (puts companion/ on the path)
import standin
from standin import Behaviour

FAKE = [sys.executable, os.path.join(e2e_support.HERE, "fake_tool.py")]


def fake(steps, behaviour=None, **kwargs):
    env = dict(os.environ, FAKE_STEPS=json.dumps(steps))
    # The fake is a script: put the interpreter first and let args carry the rest.
    args = kwargs.pop("args", ["{port}", "ff00ff"])
    return standin.run_tool(FAKE[0], args=[FAKE[1], *args], env=env,
                            behaviour=behaviour, timeout=20, **kwargs)


def answers(result):
    return [json.loads(line) for line in result.stdout.decode().splitlines()]


CONVERSATION = [["send", "anim 0 0 0 0\r\n"], ["send", "cam 1 2 3 4 5 6\r\n"], ["recv"],
                ["send", "quit\r\n"], ["recv"]]


class AnswersTest(unittest.TestCase):
    def test_answers_each_line_but_the_anim_line(self):
        r = fake(CONVERSATION)
        self.assertEqual(r.exit_code, 0)
        self.assertEqual(r.received, b"anim 0 0 0 0\r\ncam 1 2 3 4 5 6\r\nquit\r\n")
        self.assertEqual(r.lines, [b"anim 0 0 0 0\r\n", b"cam 1 2 3 4 5 6\r\n", b"quit\r\n"])
        self.assertEqual(answers(r), [{"recv": "ok\r\n"}, {"recv": "ok\r\n"}])
        self.assertEqual(len(r.connections[0].answers), 2)
        self.assertIsNotNone(r.quit_at)
        self.assertGreaterEqual(r.shutdown_seconds, 0)

    def test_a_line_in_pieces_is_answered_once_when_complete(self):
        r = fake([["send", "qu"], ["sleep", 50], ["send", "it\r"], ["sleep", 50],
                  ["send", "\n"], ["recv"]])
        self.assertEqual(r.received, b"quit\r\n")
        self.assertGreaterEqual(len(r.connections[0].chunks), 2)
        self.assertEqual(len(r.connections[0].answers), 1)
        self.assertEqual(answers(r), [{"recv": "ok\r\n"}])

    def test_misbehaviours(self):
        anim_cam = b"anim 0 0 0 0\r\ncam 1 2 3 4 5 6\r\n"
        until_hang_up = CONVERSATION[:3] + [["recv"]]
        cases = [
            # behaviour, client steps, bytes recorded, answers sent, client's last receive
            (Behaviour(answer_anim=True), CONVERSATION, anim_cam + b"quit\r\n", 3, None),
            (Behaviour(answer=b"fine\r\n"), CONVERSATION, anim_cam + b"quit\r\n", 2, "fine\r\n"),
            (Behaviour(close_on_quit=True), CONVERSATION, anim_cam + b"quit\r\n", 1, ""),
            (Behaviour(close_after_lines=2), until_hang_up, anim_cam, 1, ""),
            (Behaviour(hang_up_after_ms=300), until_hang_up, anim_cam, 1, ""),
        ]
        for behaviour, steps, received, sent, last in cases:
            with self.subTest(behaviour=behaviour):
                r = fake(steps, behaviour)
                self.assertEqual(r.received, received)
                self.assertEqual(len(r.connections[0].answers), sent)
                if last is not None:
                    self.assertEqual(answers(r)[-1], {"recv": last})
                if behaviour.hang_up_after_ms:
                    self.assertGreaterEqual(r.connections[0].we_closed_at
                                            - r.connections[0].opened_at, 0.29)

    def test_never_answer_and_delay(self):
        r = fake([["send", "quit\r\n"], ["recv"]], Behaviour(never_answer=True))
        self.assertEqual(answers(r), [{"recv_error": "TimeoutError"}])
        self.assertGreaterEqual(r.shutdown_seconds, 0.9)

        r = fake([["send", "quit\r\n"], ["recv"]], Behaviour(delay_ms=300))
        answer = r.connections[0].answers[0]
        self.assertGreaterEqual(answer.at - r.quit_at, 0.29)

    def test_never_read_still_records_what_was_sent(self):
        r = fake([["send", "anim 0 0 0 0\r\n"], ["send", "quit\r\n"], ["recv"]],
                 Behaviour(never_read=True, close_after_lines=1))
        self.assertEqual(r.received, b"anim 0 0 0 0\r\nquit\r\n")
        self.assertEqual(r.connections[0].answers, [])


class ProcessTest(unittest.TestCase):
    def test_closed_port_refuses_and_records_no_connection(self):
        r = fake(CONVERSATION, Behaviour(listen=False))
        self.assertEqual(answers(r), [{"connect_error": 111}])
        self.assertEqual(r.connections, [])
        self.assertEqual(r.received, b"")
        self.assertIsNone(r.shutdown_seconds)

    def test_box_lines_exit_code_and_custom_arguments(self):
        r = fake([["box", "[Quorvel] first"], ["box", "plain diagnostic"],
                  ["box", "[NG] 80004002 @ 472"], ["exit", 3]],
                 args=["{port}", "FFFFFF", "more", "words"])
        self.assertEqual(r.argv[1:], [str(r.port), "FFFFFF", "more", "words"])
        self.assertEqual(r.boxes, ["[Quorvel] first", "[NG] 80004002 @ 472"])
        self.assertEqual(len(r.stderr), 3)
        self.assertEqual(r.exit_code, 3)
        self.assertLessEqual(r.box_times[0], r.box_times[1])

    def test_signal_after_first_line(self):
        r = fake([["send", "anim 0 0 0 0\r\n"], ["await_term"], ["send", "quit\r\n"], ["recv"]],
                 signal_after_line=(signal.SIGTERM, 100))
        self.assertEqual(r.received, b"anim 0 0 0 0\r\nquit\r\n")
        self.assertEqual(r.exit_code, 0)
        self.assertGreaterEqual(r.quit_at - r.connections[0].chunks[0].at, 0.09)

    def test_a_tool_that_hangs_is_killed(self):
        r = standin.run_tool(sys.executable, args=["-c", "import time; time.sleep(30)"],
                             timeout=0.5)
        self.assertTrue(r.timed_out)
        self.assertNotEqual(r.exit_code, 0)

    def test_cli_prints_a_transcript_and_returns_the_exit_code(self):
        import contextlib
        import io
        out = io.StringIO()
        os.environ["FAKE_STEPS"] = json.dumps(CONVERSATION + [["box", "[Quorvel] bye"],
                                                              ["exit", 1]])
        try:
            with contextlib.redirect_stdout(out):
                code = standin.main(["--tool", FAKE[0], "--args", f"{FAKE[1]} {{port}} 0"])
        finally:
            del os.environ["FAKE_STEPS"]
        text = out.getvalue()
        self.assertEqual(code, 1)
        self.assertIn("tool -> 'quit\\r\\n'", text)
        self.assertIn("peer -> 'ok\\r\\n'", text)
        self.assertIn("box  [Quorvel] bye", text)
        self.assertIn("exited with code 1", text)
        self.assertLess(text.index("tool -> 'anim"), text.index("tool -> 'quit"))


if __name__ == "__main__":
    unittest.main()
