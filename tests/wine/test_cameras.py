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


class CameraListTest(WineTestCase):
    prefix_name = "cameras"

    def before_wine_case(self, case):
        self.prefix.set_cameras(case.devices)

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
            with self.subTest(case.name):
                self.assertBoth(posix, wine, boxes, ZERO_ANIM + QUIT, 0)
                combo = wine.lines_starting("combo")
                # The first entry is selected only when some device has a name.
                selected = 0 if any(e != "???" for e in entries) else -1
                self.assertEqual(combo, [f"{len(entries)} {selected}"], wine.events)
                self.assertEqual([i.split(" ", 1)[1] if " " in i else "" for i in wine.lines_starting("item")],
                                 entries)
                # The tool's own messages are owned by the dialog; the NG box is not.
                self.assertEqual(wine.owners, ["none" if boxes[0].startswith("[NG]") else "Quorvel"])


if __name__ == "__main__":
    unittest.main()
