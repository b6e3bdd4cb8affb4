"""The camera list as Wine's system device enumerator gives it from the registry: what
the combobox shows and where the first build stops, against the POSIX layer's cameras.

Wine 8 has no DV Video Encoder, DV Video Decoder or Overlay Mixer, so on a stock prefix
a build on a camera that binds stops at the encoder (site 515); the POSIX side is
given the same missing class.  The camera list is registry state, so these cases have
the prefix "cameras" to themselves and run one after another."""

import unittest

from wine_support import (CAMERA_NOT_FOUND, NULL_RENDERER, QUIT, UNREGISTERED, ZERO_ANIM, Case,
                          Device, WineTestCase, e2e_support)

NONE_AVAILABLE = "[Quorvel] available PC camera not found"
CLASS_NOT_REGISTERED = "0x80040154"
NO_DV_ENCODER = {"call": "CoCreateInstance:CLSID_DVVideoEnc", "hr": CLASS_NOT_REGISTERED}

# Seen while the first box is open: the dialog's list and what the box is owned by.
LOOK = ("hold", "wait-boxes 1", "combo", "release")


def idle(name):
    return e2e_support.idle(name)


class CameraPrefixCase(WineTestCase):
    prefix_name = "cameras"

    def before_wine_case(self, case):
        self.prefix.set_cameras(case.devices)


class CameraListTest(CameraPrefixCase):
    def cases(self, table):
        out = []
        for name, devices, posix_cameras, faults in table:
            c = Case(name, steps=LOOK, posix_cameras=posix_cameras, faults=faults)
            c.devices = devices
            out.append(c)
        return out

    def test_the_list_and_the_first_build(self):
        table = [
            # name, Wine's devices, the POSIX cameras, faults; boxes; combobox entries
            ("no device", [], [], [], [CAMERA_NOT_FOUND], []),
            ("only an unnamed device", [Device(name=None)], [idle(None)], [], [NONE_AVAILABLE], ["???"]),
            ("a device whose class is not registered", [Device(clsid=UNREGISTERED)],
             [idle("Wine Camera")],
             [{"call": "IMoniker::BindToObject", "hr": CLASS_NOT_REGISTERED}],
             ["[NG] 80040154 @ 439"], ["Wine Camera"]),
            ("a device that binds", [Device()], [idle("Wine Camera")], [NO_DV_ENCODER],
             ["[NG] 80040154 @ 515"], ["Wine Camera"]),
            ("an unnamed then a named device", [Device(name=None), Device("Second Camera")],
             [idle(None), idle("Second Camera")], [NO_DV_ENCODER],
             ["[NG] 80040154 @ 515"], ["???", "Second Camera"]),
            ("a name beyond ASCII", [Device("Kamera \u00e4\u00f6\u00fc")], [idle("Kamera \u00e4\u00f6\u00fc")],
             [NO_DV_ENCODER], ["[NG] 80040154 @ 515"], ["Kamera \u00e4\u00f6\u00fc"]),
        ]
        cases = self.cases([row[:4] for row in table])
        for (case, posix, wine), row in zip(self.run_both(cases, serial_wine=True), table):
            boxes, entries = row[4], row[5]
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, boxes, ZERO_ANIM + QUIT, 0)
                combo = wine.lines_starting("combo")
                # The first entry is selected only when some device has a name.
                selected = 0 if any(e != "???" for e in entries) else -1
                self.assertEqual(combo, [f"{len(entries)} {selected}"], wine.events)
                self.assertEqual([i.split(" ", 1)[1] if " " in i else "" for i in wine.lines_starting("item")],
                                 entries)
                # The tool's own messages are owned by the dialog; the NG box is not.
                self.assertEqual(wine.owners, ["none" if boxes[0].startswith("[NG]") else "Quorvel"])


class OwnerlessBoxTest(CameraPrefixCase):
    """The "NG" box of a failed build has no owner and leaves the dialog usable, so the
    user's command runs inside it: Quit and the close button shut down at once and end
    the box; Escape goes to the box in front and closes it."""

    BOX_MS = 4000
    # Long enough that a loaded machine's slow shutdown is never taken for a box that
    # closed by itself; only a case that fails waits it out.
    SELF_CLOSE_MS = 15000

    def test_quit_escape_and_close_while_the_ng_box_is_open(self):
        table = [
            ("Quit", ["wait-boxes 1", "click 105"], {"command": 105}),
            ("close button", ["wait-boxes 1", "close"], {"close": True}),
            ("Escape", ["wait-boxes 1", "escape"], {"key": "Escape"}),
        ]
        cases = []
        for name, steps, action in table:
            c = Case(name, steps=steps, box_ms=self.SELF_CLOSE_MS, actions=[dict(action, at_ms=300)],
                     dismiss_after_ms=self.SELF_CLOSE_MS, posix_cameras=[idle("Wine Camera")],
                     faults=[NO_DV_ENCODER])
            c.devices = [Device()]
            cases.append(c)
        for case, posix, wine in self.run_both(cases, serial_wine=True):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, ["[NG] 80040154 @ 515"], ZERO_ANIM + QUIT, 0)
                self.assertEqual(wine.owners, ["none"])
                for label, side in (("posix", posix), ("wine", wine)):
                    # Well before the box would have closed by itself, counted from when
                    # it opened: Wine's start-up before it takes long on a busy machine.
                    with self.subTest(side=label):
                        opened = self.first_box_at(side)
                        self.assertLess(side.exited_at - opened, self.SELF_CLOSE_MS / 1000, side.stderr)


    def test_fit_view_while_the_ng_box_is_open(self):
        # The video owner follows the document window; with the window gone Fit View
        # fails, and its shutdown ends the box, but start-up still returns 0.
        moved = (100, 120, 900, 700)
        table = [
            ("after Poser's panel moved", ["wait-boxes 1", "move 30 %d %d %d %d" % moved, "click 104",
                                           "sleep 300", "windows"],
             [{"at_ms": 300, "move": 30, "rect": list(moved)}, {"at_ms": 400, "command": 104}],
             ["[NG] 80040154 @ 515"], self.BOX_MS),
            ("after Poser's panel closed", ["wait-boxes 1", "destroy 30", "click 104"],
             [{"at_ms": 300, "destroy": 30}, {"at_ms": 400, "command": 104}],
             ["[NG] 80040154 @ 515", "[Quorvel] can not get new pos & size of document window"], 0),
        ]
        cases = []
        for name, steps, actions, _, _ in table:
            c = Case(name, steps=steps, box_ms=self.BOX_MS, actions=actions, dismiss_after_ms=self.BOX_MS,
                     posix_cameras=[idle("Wine Camera")], faults=[NO_DV_ENCODER])
            c.devices = [Device()]
            cases.append(c)
        for (case, posix, wine), (_, _, _, boxes, lasts) in zip(self.run_both(cases, serial_wine=True), table):
            with self.subTest(case=case.name):
                self.assertBoth(posix, wine, boxes, ZERO_ANIM + QUIT, 0)
                if lasts:
                    owner = [w.split()[1:] for w in wine.lines_starting("window") if w.startswith("Static ")]
                    self.assertEqual(owner, [[*map(str, moved), "0"]], wine.events)


    def test_picking_a_camera_while_the_ng_box_is_open(self):
        # A switch asked for while the first build is still under way (its box is
        # open) does nothing: the box stays until it is closed, and start-up ends.
        every_dv_encoder = dict(NO_DV_ENCODER, count=0)
        case = Case("pick the second camera", steps=["wait-boxes 1", "select 1"], box_ms=self.BOX_MS,
                    actions=[{"at_ms": 300, "select": 1}], dismiss_after_ms=self.BOX_MS,
                    posix_cameras=[idle("First Camera"), idle("Second Camera")], faults=[every_dv_encoder])
        case.devices = [Device("First Camera"), Device("Second Camera")]
        for _, posix, wine in self.run_both([case], serial_wine=True):
            self.assertBoth(posix, wine, ["[NG] 80040154 @ 515"], ZERO_ANIM + QUIT, 0)
            self.assertEqual(wine.owners, ["none"])
            for side in (posix, wine):
                self.assertGreaterEqual(side.quit_at, self.BOX_MS / 1000, side.stderr)


if __name__ == "__main__":
    unittest.main()
