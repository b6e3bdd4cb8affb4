"""The resource converter on scripts that are broken, hostile or merely unusual: C's
integer arithmetic in #if and in the statements, and for everything it cannot take,
one "file:line: error:" line and exit code 1, never a Python traceback or a hang."""

import contextlib
import io
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERTER = os.path.join(HERE, "..", "..", "platform", "posix", "resources", "rc2cpp.py")
sys.path.insert(0, os.path.dirname(CONVERTER))
import rc2cpp  # noqa: E402

DIALOG = "1 DIALOG 0, 0, {width}, 10\nBEGIN\nEND\n"


class Converter(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="quorvel-rc2cpp-")
        self.dir = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def convert(self, files, main="main.rc"):
        """Writes the files (name: text), converts main; returns (exit code, message, code)."""
        for name, text in files.items():
            with open(os.path.join(self.dir, name), "w", encoding="latin-1", newline="") as f:
                f.write(text)
        out = os.path.join(self.dir, "out.cpp")
        if os.path.exists(out):
            os.remove(out)
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            code = rc2cpp.main([os.path.join(self.dir, main), "-o", out])
        generated = ""
        if os.path.exists(out):
            with open(out) as f:
                generated = f.read()
        return code, err.getvalue().strip(), generated

    def assertRefused(self, files, line, says, main="main.rc", where=None):
        code, message, _ = self.convert(files, main)
        self.assertEqual(code, 1, message)
        prefix = f"{os.path.join(self.dir, where or main)}:{line}: error: "
        self.assertTrue(message.startswith(prefix), message)
        self.assertIn(says, message)
        self.assertEqual(message.count("\n"), 0, message)

    def test_if_follows_c_integer_arithmetic(self):
        defines = "#define THREE 3\n#define VIA THREE\n#define SELF SELF + 1\n"
        true = [
            "7 / 2 == 3", "-7 / 2 == -3", "-7 % 2 == -1", "7 % -2 == 1",
            "010 == 8", "0x10 == 16", "017u == 15", "0 == 00",
            "-1 < 0", "-1 > 0u", "0xFFFFFFFFFFFFFFFF == -1", "~0u == 18446744073709551615u",
            "9223372036854775808 > 0", "-9223372036854775807 - 1 < 0",
            "1 << 62 > 0", "-8 >> 1 == -4", "(5 & 3) == 1 && (5 | 3) == 7 && (5 ^ 3) == 6",
            "1 ? 2 : 1 / 0", "0 ? 1 / 0 : 3", "0 && 1 / 0 || 1", "1 || 1 % 0", "(2 || 0) == 1",
            "(0 ? -1 : 0u) == 0 && (1 ? -1 : 0u) > 0",
            "'A' == 65 && '\\n' == 10 && '\\x41' == 65 && '\\101' == 65",
            "defined(RC_INVOKED) && defined _WIN32 && !defined NOT_THERE",
            "NOT_THERE == 0", "VIA == 3", "SELF == 1", "2 + 3 * 4 == 14", "!0 == 1", "-(-3) == +3",
        ]
        false = ["1 / 2", "3 > 2 > 1", "0x0", "010 == 10", "NOT_THERE", "SELF - 1"]
        for expression, value in [(e, True) for e in true] + [(e, False) for e in false]:
            with self.subTest(expression):
                code, message, _ = self.convert(
                    {"main.rc": f"{defines}#if {expression}\n#error taken\n#endif\n"})
                self.assertEqual(code, 1 if value else 0, message)
                if value:
                    self.assertIn("#error taken", message)

    def test_if_errors_name_the_line(self):
        wide = "#define W0 1\n" + "".join(f"#define W{i} W{i - 1} + W{i - 1}\n" for i in range(1, 40))
        chain = "#define C0 1\n" + "".join(f"#define C{i} C{i - 1}\n" for i in range(1, 400))
        cases = [
            ("08", "invalid digit '8' in octal constant '08'"),
            ("0x", "bad integer constant"),
            ("1.5", "floating constant"),
            ("9**9**9**9", "expected a value in #if, found '*'"),
            ("1 / 0", "division by zero"),
            ("5 % (3 - 3)", "division by zero"),
            ("9223372036854775807 + 1", "signed overflow"),
            ("-9223372036854775807 - 2", "signed overflow"),
            ("(-9223372036854775807 - 1) / -1", "signed overflow"),
            ("3037000500 * 3037000500", "signed overflow"),
            ("1 << 63", "signed overflow"),
            ("1 << 64", "shift by 64"),
            ("1 >> -1", "shift by -1"),
            ("18446744073709551616", "does not fit 64 bits"),
            ("1" * 5000, "does not fit 64 bits"),
            ("(" * 1000 + "1" + ")" * 1000, "nested deeper than"),
            ("-" * 1000 + "1", "nested deeper than"),
            ("", "#if with no expression"),
            ("1 2", "unexpected '2'"),
            ("(1", "#if ends where ')' should be"),
            ("1 ? 2", "#if ends where ':' should be"),
            ("defined", "'defined' needs a name"),
            ("defined(X", "missing ')' after 'defined'"),
            ("$", "unexpected character '$'"),
            ("'ab'", "bad character constant"),
            ("W39", "expands to more than"),
            ("C399", "#define chain longer than"),
        ]
        for expression, says in cases:
            with self.subTest(expression[:40]):
                self.assertRefused({"main.rc": f"{wide}{chain}#define X 1\n#if {expression}\n#endif\n"},
                                   40 + 400 + 2, says)

    def test_statements_take_c_constants_and_bound_their_expressions(self):
        code, message, generated = self.convert({"main.rc": DIALOG.format(width="010 + 0x10 + 1")})
        self.assertEqual(code, 0, message)
        self.assertIn(", 0, 0, 25, 10,", generated)
        # Each name is worked out once, however often it is used.
        doubling = "#define D0 1\n" + "".join(f"#define D{i} (D{i - 1} | D{i - 1})\n" for i in range(1, 60))
        code, message, generated = self.convert({"main.rc": doubling + DIALOG.format(width="D59")})
        self.assertEqual(code, 0, message)
        self.assertIn(", 0, 0, 1, 10,", generated)

        chain = "#define C0 1\n" + "".join(f"#define C{i} C{i - 1}\n" for i in range(1, 400))
        cases = [
            ("08", 1, "invalid digit '8' in octal constant"),
            ("9" * 5000, 1, "does not fit 64 bits"),
            ("(" * 1000 + "1" + ")" * 1000, 1, "expression nested deeper than"),
            ("-" * 1000 + "1", 1, "expression nested deeper than"),
        ]
        for width, line, says in cases:
            with self.subTest(width[:40]):
                self.assertRefused({"main.rc": DIALOG.format(width=width)}, line, says)
        self.assertRefused({"main.rc": chain + DIALOG.format(width="C399")}, 401, "#define chain longer than")
        self.assertRefused({"main.rc": "08 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n"}, 1, "invalid digit '8'")

    def test_includes_and_file_names(self):
        # Headers that include each other behind guards are fine.
        guarded = {
            "a.h": '#ifndef A_H\n#define A_H\n#include "b.h"\n#define WIDTH 7\n#endif\n',
            "b.h": '#ifndef B_H\n#define B_H\n#include "a.h"\n#endif\n',
            "main.rc": '#include "a.h"\n' + DIALOG.format(width="WIDTH"),
        }
        code, message, generated = self.convert(guarded)
        self.assertEqual(code, 0, message)
        self.assertIn(", 0, 0, 7, 10,", generated)
        # Without the guards the chain never ends: an error at the include, not a crash.
        self.assertRefused({"a.h": '#include "b.h"\n', "b.h": '#include "a.h"\n',
                            "main.rc": '#include "a.h"\n'}, 1, "#include nested deeper than 200 files",
                           where="a.h")
        self.assertRefused({"self.h": '\n#include "self.h"\n', "main.rc": '#include "self.h"\n'}, 2,
                           "(self.h includes itself)", where="self.h")
        self.assertRefused({"main.rc": '#include "a\0b.h"\n'}, 1, "a NUL byte in the #include file name")
        self.assertRefused({"main.rc": '1 ICON "a\0b.ico"\n'}, 1, "a NUL byte in the icon's file name")
        self.assertRefused({"main.rc": '#include "missing.h"\n'}, 1, 'cannot find include file "missing.h"')

    def test_the_command_prints_its_error_and_no_traceback(self):
        for name, text in {"a.h": '#include "a.h"\n', "main.rc": '#include "a.h"\n'}.items():
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CONVERTER, os.path.join(self.dir, "main.rc"), "-o",
                               os.path.join(self.dir, "out.cpp")], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertNotIn("Traceback", done.stderr)
        self.assertRegex(done.stderr, r"^\S+a\.h:1: error: #include nested deeper than 200 files")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "out.cpp")))


if __name__ == "__main__":
    unittest.main()
