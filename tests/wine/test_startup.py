"""Start-up up to the camera list on both Windows: Poser not running, the document
window search's rules among real windows of another process, and the link."""

import unittest

from wine_support import CAMERA_NOT_FOUND, QUIT, ZERO_ANIM, Behaviour, Case, WineTestCase, window
from tool_cases import NO_CONNECT, NO_DOCUMENT_WINDOW, NOT_RUNNING, SPLITTER, child, wx  # noqa: E402  (tests/e2e, on the path once wine_support is in)


def panel(rect=(10, 10, 790, 590), title="panel"):
    return window("wxWindowClass", title, rect)


class DocumentWindowTest(WineTestCase):
    def test_no_document_window_means_poser_is_not_running(self):
        table = NO_DOCUMENT_WINDOW + [
            ("panel without a text", [wx("Poser", [child(SPLITTER, panel(title=""))])]),
        ]
        cases = [Case(name, desktop=desktop) for name, desktop in table]
        for case, posix, wine in self.run_both(cases):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, [NOT_RUNNING], b"", 0)
                self.assertEqual(wine.connections, [], "the script's port was touched")

    def test_the_right_document_window_among_several(self):
        # The hidden video owner window is laid over the window found, so its
        # rectangle tells which one that was.
        first, second = (10, 20, 300, 400), (400, 30, 790, 580)
        table = [
            ("second top-level window qualifies",
             [wx("Poser 1", [child(panel(first))]), wx("Poser 2", [child(SPLITTER, panel(second))])]),
            ("later of two panels", [wx("Poser", [child(panel(first), SPLITTER, panel(second))])]),
            ("later child of the top-level window",
             [wx("Poser", [child(panel(first)), child(panel(second), SPLITTER)])]),
            ("a near miss before the right one",
             [wx("Poser", [child(SPLITTER, panel(first, "panel "), panel(second))])]),
            # Class names are compared without regard to case; window texts exactly.
            ("the class written in capitals",
             [window("WXWINDOWCLASSNR", "Poser", (0, 0, 800, 600), children=[child(SPLITTER, panel(second))])]),
            ("a splitter in capitals is none",
             [wx("Poser 1", [child(window("wxWindowClass", "PUIWXSPLITTER"), panel(first))]),
              wx("Poser 2", [child(SPLITTER, panel(second))])]),
        ]
        steps = ["hold", "wait-boxes 1", "windows", "release"]
        cases = [Case(name, desktop=desktop, steps=steps) for name, desktop in table]
        for case, posix, wine in self.run_both(cases):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, [CAMERA_NOT_FOUND], ZERO_ANIM + QUIT, 0)
                owners = [w.split()[1:] for w in wine.lines_starting("window") if w.startswith("Static ")]
                self.assertEqual(owners, [[*map(str, second), "0"]], wine.events)


class LinkTest(WineTestCase):
    def test_refused_connection_shows_the_socket_error_then_gives_up(self):
        self.check([Case("refused", behaviour=Behaviour(listen=False))],
                   ["[Quorvel] connect() error: 10061", NO_CONNECT], b"", 0)


if __name__ == "__main__":
    unittest.main()
