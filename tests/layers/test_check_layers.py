"""The layer checker on small trees of its own, so that a check that passes on the
real tree is known to be able to fail."""
import contextlib
import os
import tempfile
import unittest

import check_layers


class CheckLayersTest(unittest.TestCase):
    def tree(self, files):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        base = {
            "ar/include/AR/param.h": "",
            "tools/render/render.h": "",
            "tools/render/lens.h": "",
            "sim/include/quorvel/sim.h": "",
            "src/link/protocol.h": "",
            "check/report.h": "",
            "platform/posix/include/quorvel/win.h": "",
            "platform/posix/include/quorvel/machine/hooks.h": "",
        }
        base.update(files)
        for name, text in base.items():
            path = os.path.join(folder.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return folder.name

    def test_each_kind_of_crossing_is_found_and_named(self):
        cases = [
            ("platform/posix/cameras/a.cpp", "#include <AR/param.h>\n",
             "platform/posix/cameras/a.cpp:1: platform/ includes AR/param.h, which is ar/"),
            ("platform/posix/x/b.cpp", '#include <vector>\n  #  include "lens.h"\n',
             "platform/posix/x/b.cpp:2: platform/ includes lens.h, which is tools/"),
            ("platform/posix/x/c.cpp", '#include "quorvel/sim.h"\n',
             "platform/posix/x/c.cpp:1: platform/ includes quorvel/sim.h, which is sim/"),
            ("platform/posix/x/d.cpp", '#include "../../../ar/include/AR/param.h"\n',
             "platform/posix/x/d.cpp:1: platform/ includes ../../../ar/include/AR/param.h, which is ar/"),
            ("ar/src/e.cpp", '#include "quorvel/win.h"\n',
             "ar/src/e.cpp:1: ar/ includes quorvel/win.h, which is platform/"),
            ("src/link/f.cpp", '#include "quorvel/machine/hooks.h"\n',
             "src/link/f.cpp:1: src/ includes quorvel/machine/hooks.h, which is not for src/"),
            ("sim/cameras/g.cpp", '#include "link/protocol.h"\n',
             "sim/cameras/g.cpp:1: sim/ includes link/protocol.h, which is src/"),
            ("src/link/h.cpp", '#include "report.h"\n',
             "src/link/h.cpp:1: src/ includes report.h, which is check/"),
            ("check/i.cpp", '#include "quorvel/sim.h"\n',
             "check/i.cpp:1: check/ includes quorvel/sim.h, which is sim/"),
            ("check/CMakeLists.txt", "target_link_libraries(quorvel_check PRIVATE quorvel_core quorvel_sim)\n",
             "check/CMakeLists.txt: check/ links quorvel_sim, which is sim/"),
            ("platform/posix/CMakeLists.txt",
             "target_link_libraries(quorvel_platform PRIVATE\n  quorvel_render Threads::Threads)\n",
             "platform/posix/CMakeLists.txt: platform/ links quorvel_render, which is tools/"),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual(check_layers.crossings(self.tree({name: text})), [expected])

    def test_allowed_includes_are_not_crossings(self):
        cases = [
            # The layer's own header wins over another layer's of the same name.
            ("platform/posix/x/a.cpp", '#include "lens.h"\n', {"platform/posix/x/lens.h": ""}),
            ("platform/posix/x/b.cpp", '#include "quorvel/win.h"\n#include <string>\n', {}),
            # The check program shares the tool's code by its folders' names.
            ("check/j.cpp", '#include "link/protocol.h"\n#include "quorvel/win.h"\n', {}),
            # The simulated machine may use the marker library, the tools and the layer.
            ("sim/cameras/c.cpp", '#include <AR/param.h>\n#include "render.h"\n#include "quorvel/machine/hooks.h"\n', {}),
            ("src/link/d.cpp", '#include "quorvel/win.h"\n#include <AR/param.h>\n', {}),
            # A comment that names a target links nothing.
            ("platform/posix/CMakeLists.txt",
             "# the cameras once linked quorvel_ar here\ntarget_link_libraries(quorvel_platform PUBLIC Threads::Threads)\n", {}),
        ]
        for name, text, extra in cases:
            with self.subTest(name):
                self.assertEqual(check_layers.crossings(self.tree({name: text, **extra})), [])

    def test_the_command_fails_exactly_when_there_is_a_crossing(self):
        clean = self.tree({"platform/posix/x/a.cpp": '#include "quorvel/win.h"\n'})
        crossing = self.tree({"platform/posix/x/a.cpp": "#include <AR/param.h>\n"})
        with open(os.devnull, "w") as quiet:
            with contextlib.redirect_stdout(quiet), contextlib.redirect_stderr(quiet):
                self.assertEqual(check_layers.main(["check_layers.py", clean]), 0)
                self.assertEqual(check_layers.main(["check_layers.py", crossing]), 1)


if __name__ == "__main__":
    unittest.main()
