"""The running tool: the ways to end it, Fit View, and what the script's behaviour and
failing socket calls do to the shutdown."""

import signal
import unittest

from e2e_support import (DOCUMENT, QUIT, ZERO_ANIM, Behaviour, ToolTestCase, quit_at,
                         scenario)

FIT_VIEW_FAILED = "[Quorvel] can not get new pos & size of document window"


class QuitTest(ToolTestCase):
    def test_every_way_out_sends_one_quit_line_and_exits_0(self):
        cases = [
            ("Quit button", {"actions": [quit_at()]}),
            ("Escape", {"actions": [{"at_ms": 300, "key": "Escape"}]}),
            ("close button", {"actions": [{"at_ms": 300, "close": True}]}),
            ("Quit's mnemonic", {"actions": [{"at_ms": 300, "key": "Alt+Q"}]}),
            ("SIGTERM", {"signal_after_line": (signal.SIGTERM, 500)}),
            ("SIGINT", {"signal_after_line": (signal.SIGINT, 500)}),
            ("Quit twice", {"actions": [quit_at(300), quit_at(301)]}),
            ("Quit, then Escape", {"actions": [quit_at(300), {"at_ms": 301, "key": "Escape"}]}),
        ]

        def run(case):
            how = dict(case[1])
            return self.run_tool(scenario_=scenario(actions=how.pop("actions", [])), **how)

        for (name, _), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertRun(result, [], ZERO_ANIM + QUIT, 0)
                self.assertIsNotNone(result.connections[0].peer_closed_at)

    def test_script_behaviour_at_the_quit_line(self):
        cases = [
            # behaviour, bytes the script got
            ("answers the anim line too", Behaviour(answer_anim=True), ZERO_ANIM + QUIT),
            ("answers late", Behaviour(delay_ms=1000), ZERO_ANIM + QUIT),
            ("hangs up on the quit line", Behaviour(close_on_quit=True), ZERO_ANIM + QUIT),
            ("hung up after the anim line", Behaviour(close_after_lines=1), ZERO_ANIM),
        ]
        run = lambda c: self.run_tool(behaviour=c[1], scenario_=scenario(actions=[quit_at()]))  # noqa: E731
        for (name, behaviour, received), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertRun(result, [], received, 0)
                if behaviour.delay_ms:
                    # The tool waited for the answer before it went.
                    answers = result.connections[0].answers
                    self.assertTrue(answers, "the tool was gone before the late answer")
                    self.assertGreaterEqual(result.exited_at, answers[0].at)
                if behaviour.close_on_quit:
                    # Far below the 10 s it would wait for an answer that never comes.
                    self.assertLess(result.shutdown_seconds, 5)


class FitViewTest(ToolTestCase):
    def test_fit_view(self):
        cases = [
            ("after the window moved", [
                {"at_ms": 200, "move": DOCUMENT, "rect": [100, 120, 900, 720]},
                {"at_ms": 250, "command": 104}, quit_at(400)], [], 0),
            ("twice, unchanged", [
                {"at_ms": 200, "command": 104}, {"at_ms": 250, "command": 104},
                quit_at(400)], [], 0),
            ("after the window was destroyed", [
                {"at_ms": 200, "destroy": DOCUMENT}, {"at_ms": 250, "command": 104}],
             [FIT_VIEW_FAILED], 1),
            # The dialog owns the box and is disabled under it: the click changes
            # nothing, and the failure still ends the program with 1 after one quit line.
            ("Quit clicked while its box is open", [
                {"at_ms": 200, "destroy": DOCUMENT}, {"at_ms": 250, "command": 104},
                quit_at(450)], [FIT_VIEW_FAILED], 1),
        ]
        run = lambda c: self.run_tool(scenario_=scenario(  # noqa: E731
            actions=c[1], dismiss_after_ms=600 if "open" in c[0] else None))
        for (name, _, boxes, code), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertRun(result, boxes, ZERO_ANIM + QUIT, code)

    def test_close_request_under_the_fit_view_box_shuts_down_once(self):
        # SIGTERM's WM_CLOSE is posted, not clicked, so it reaches the dialog through
        # the box's own loop and shuts down there; the failed Fit View's own shutdown,
        # once the box is gone, must then do nothing: no second quit line, no box from
        # a socket that is already closed.
        result = self.run_tool(
            scenario_=scenario(actions=[{"at_ms": 200, "destroy": DOCUMENT},
                                        {"at_ms": 250, "command": 104}],
                               dismiss_after_ms=800),
            signal_after_line=(signal.SIGTERM, 450))
        self.assertEqual(result.boxes, [FIT_VIEW_FAILED])
        self.assertEqual(result.received, ZERO_ANIM + QUIT)
        # Which quit code wins when both were posted is the message queue's business.
        self.assertIn(result.exit_code, (0, 1))
        self.assertGreater(result.quit_at, result.box_times[0])

    def test_input_that_must_not_end_the_program(self):
        # Combobox drop-down, close-up, focus changes, and Enter in a dialog without a
        # default button: the tool must still be running afterwards, which the failing
        # Fit View proves by its box and exit code 1.
        actions = [{"at_ms": 200 + 10 * n, "notify": code} for n, code in enumerate((7, 8, 3, 4))]
        actions.append({"at_ms": 250, "key": "Enter"})
        actions += [{"at_ms": 300, "destroy": DOCUMENT}, {"at_ms": 350, "command": 104}]
        result = self.run_tool(scenario_=scenario(actions=actions))
        self.assertRun(result, [FIT_VIEW_FAILED], ZERO_ANIM + QUIT, 1)


class SocketFaultTest(ToolTestCase):
    def test_failures_at_shutdown(self):
        cases = [
            ("closesocket", [{"call": "closesocket", "error": 10038}],
             ["closesocket() error: 10038"], ZERO_ANIM + QUIT),
            # WSACleanup is not reached after a failed closesocket, so its own fault
            # never shows.
            ("closesocket and WSACleanup", [{"call": "closesocket", "error": 10038},
                                            {"call": "WSACleanup", "error": 10093}],
             ["closesocket() error: 10038"], ZERO_ANIM + QUIT),
            ("WSACleanup", [{"call": "WSACleanup", "error": 10093}],
             ["WSACleanup() error: 10093"], ZERO_ANIM + QUIT),
            ("quit line not sent", [{"call": "send", "nth": 2, "error": 10054}],
             ["send() error: 10054"], ZERO_ANIM),
        ]
        # A script that got no quit line hangs up instead of letting the tool wait 10 s.
        run = lambda c: self.run_tool(  # noqa: E731
            scenario_=scenario(faults=c[1], actions=[quit_at()]),
            behaviour=Behaviour(hang_up_after_ms=None if c[3].endswith(QUIT) else 800))
        for (name, _, boxes, received), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertRun(result, ["[Quorvel] " + b for b in boxes], received, 0)
                if received.endswith(QUIT):
                    # The close fails after the quit exchange, so its box comes after.
                    self.assertGreater(result.box_times[0], result.connections[0].answers[0].at)


if __name__ == "__main__":
    unittest.main()
