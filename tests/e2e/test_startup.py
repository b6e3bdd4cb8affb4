"""Start-up failures from the document window search to the video owner window: the
boxes in order, what the script got, and exit code 0 every time."""

import unittest

from e2e_support import (QUIT, ZERO_ANIM, Behaviour, ToolTestCase,
                         quit_at, scenario, window)
from tool_cases import NO_CONNECT, NO_DOCUMENT_WINDOW, NOT_RUNNING, SPLITTER, child, wx


class DocumentWindowTest(ToolTestCase):
    def test_no_document_window_means_poser_is_not_running(self):
        cases = NO_DOCUMENT_WINDOW
        run = lambda c: self.run_tool(scenario_=scenario(desktop=c[1], actions=[quit_at()]))  # noqa: E731
        for (name, _), result in self.run_cases(cases, run):
            with self.subTest(name):
                self.assertRun(result, [NOT_RUNNING], b"", 0)
                self.assertEqual(result.connections, [], "the script's port was touched")

    def test_found_document_windows(self):
        # Which window was found shows from outside: Fit View fails (exit 1) only when
        # the window that was destroyed is the one the tool holds.
        desktops = {
            "second top-level window qualifies":
                [wx("Poser 1", [child(window("c", "panel", id=1))]),
                 wx("Poser 2", [child(SPLITTER, window("c", "panel", id=2))])],
            "later of two panels":
                [wx("Poser", [child(window("c", "panel", id=1), SPLITTER,
                                    window("c", "panel", id=2))])],
            "later child of the top-level window":
                [wx("Poser", [child(window("c", "panel", id=1)),
                              child(window("c", "panel", id=2), SPLITTER)])],
        }
        # (desktop, window destroyed, exit code): only destroying id 2 may matter.
        cases = [(name, destroyed, destroyed - 1) for name in desktops for destroyed in (1, 2)]

        def run(case):
            name, destroyed, _ = case
            return self.run_tool(scenario_=scenario(desktop=desktops[name], actions=[
                {"at_ms": 200, "destroy": destroyed}, {"at_ms": 300, "command": 104},
                quit_at(500)]))

        for (name, destroyed, code), result in self.run_cases(cases, run):
            with self.subTest(name, destroyed=destroyed):
                boxes = ["[Quorvel] can not get new pos & size of document window"] if code else []
                self.assertRun(result, boxes, ZERO_ANIM + QUIT, code)


class LinkTest(ToolTestCase):
    def test_refused_connection_shows_the_socket_error_then_gives_up(self):
        result = self.run_tool(behaviour=Behaviour(listen=False))
        self.assertRun(result, ["[Quorvel] connect() error: 10061", NO_CONNECT], b"", 0)

    def test_failing_socket_calls_while_connecting(self):
        cases = [
            # fault, first box, whether the connection was made before the failure
            ({"call": "WSAStartup", "error": 10091}, "WSAStartup() error: 10091", False),
            ({"call": "socket", "error": 10024}, "socket() error: 10024", False),
            ({"call": "connect", "error": 10060}, "connect() error: 10060", False),
            ({"call": "setsockopt", "error": 10042}, "setsockopt(SO_SNDTIMEO) error: 10042", True),
            ({"call": "setsockopt", "nth": 2, "error": 10042},
             "setsockopt(SO_RCVTIMEO) error: 10042", True),
        ]
        run = lambda c: self.run_tool(scenario_=scenario(faults=[c[0]], actions=[quit_at()]))  # noqa: E731
        for (fault, box, connected), result in self.run_cases(cases, run):
            with self.subTest(fault=fault):
                self.assertRun(result, ["[Quorvel] " + box, NO_CONNECT], b"", 0)
                self.assertEqual(len(result.connections), int(connected))

    def test_failed_anim_send(self):
        send_fails = "[Quorvel] send() error: 10054"
        cases = [
            # count 1: only the anim line is lost; count 0: the quit line too, silently
            (1, [send_fails, "[Quorvel] can not setup animation"], QUIT),
            (0, [send_fails, "[Quorvel] can not setup animation"], b""),
        ]
        # With no quit line to answer, the script hangs up rather than leave the tool
        # waiting out its 10 s receive time-out.
        run = lambda c: self.run_tool(  # noqa: E731
            scenario_=scenario(faults=[{"call": "send", "count": c[0], "error": 10054}]),
            behaviour=Behaviour(hang_up_after_ms=None if c[0] else 500))
        for (count, boxes, received), result in self.run_cases(cases, run):
            with self.subTest(count=count):
                self.assertRun(result, boxes, received, 0)


class LaterStepTest(ToolTestCase):
    def test_failures_after_the_settings_close_the_link_before_their_box(self):
        cases = [
            ("GetWindowRect", "can not get pos & size of document window"),
            ("RegisterClassA", "can not regist window class"),
            ("CreateDialogParamA", "can not create main window"),
            # The dialog's frame timer, started as the dialog is made: without it no
            # frame would ever be tracked.
            ("SetTimer", "can not set timer"),
            ("GetDlgItem", "can not access to combobox"),
            ("CreateWindowExA", "can not create video window"),
        ]
        # The box stays open a while, so a link still open under it would show.
        run = lambda c: self.run_tool(scenario_=scenario(  # noqa: E731
            faults=[{"call": c[0]}], actions=[quit_at()], dismiss_after_ms=500))
        for (call, box), result in self.run_cases(cases, run):
            with self.subTest(call):
                self.assertRun(result, ["[Quorvel] " + box], ZERO_ANIM + QUIT, 0)
                link = result.connections[0]
                # The box can only follow the quit line's answer ...
                self.assertGreater(result.box_times[0], link.answers[0].at)
                # ... and the link was closed well before the box went away.
                self.assertLess(link.peer_closed_at, result.exited_at - 0.25)


if __name__ == "__main__":
    unittest.main()
