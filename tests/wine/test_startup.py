"""Start-up up to the camera list on both Windows: Poser not running, the document
window search's rules among real windows of another process, and the link."""

import unittest

from wine_support import (CAMERA_NOT_FOUND, QUIT, ZERO_ANIM, Behaviour, Case, WineTestCase,
                          window)

NOT_RUNNING = "[Quorvel] Poser not running"
NO_CONNECT = "[Quorvel] can not connect to Quorvel.py"


def wx(title, children, id=None):
    return window("wxWindowClassNR", title, (0, 0, 800, 600), id=id, children=children)


def child(*grandchildren, title=""):
    return window("wxWindowClass", title, (0, 0, 800, 600), children=grandchildren)


def panel(rect=(10, 10, 790, 590), title="panel"):
    return window("wxWindowClass", title, rect)


SPLITTER = window("wxWindowClass", "puiwxsplitter", (0, 0, 5, 600))


class DocumentWindowTest(WineTestCase):
    def test_no_document_window_means_poser_is_not_running(self):
        table = [
            ("empty desktop", []),
            ("other programs only", [window("Notepad", "notes.txt - Notepad")]),
            ("right structure, wrong class",
             [window("wxWindowClass", "Poser", children=[child(SPLITTER, panel())])]),
            ("panel without a splitter beside it", [wx("Poser", [child(panel())])]),
            ("panel is a direct child of the top-level window",
             [wx("Poser", [panel(), child(SPLITTER)])]),
            ("panel differs in case or by a blank",
             [wx("Poser", [child(SPLITTER, panel(title="Panel"), panel(title="panel "))])]),
            ("panel without a text", [wx("Poser", [child(SPLITTER, panel(title=""))])]),
            ("first window with a splitter has no panel, a later one would do",
             [wx("Poser 1", [child(SPLITTER)]), wx("Poser 2", [child(SPLITTER, panel())])]),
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
