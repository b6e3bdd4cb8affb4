"""Quorvel.py must run in the Pythons that Poser 11 to 14 embed: 2.7 and 3.7.  Neither
is on Debian 12, so three checks stand in for them; each is first shown to reject a
line it exists to catch.

1. Python 3.7's grammar: ast.parse(..., feature_version=(3, 7)) refuses syntax newer
   than 3.7 (:=, positional-only parameters, match, parenthesised context managers).
   It is best-effort: the parser knows most newer syntax by name, not every detail
   of it, and it says nothing about library calls that 3.7 lacks.
2. Python 2.7's grammar, as far as lib2to3 has it: lib2to3 parses with a grammar that
   is the union of Python 2 and 3, so it refuses what neither accepts (here, with the
   script's print_function import, a print statement) but lets every Python-3-only
   construct through.
3. So a walk over the syntax tree refuses the Python-3-only constructs the union lets
   through (f-strings, nonlocal, keyword-only arguments, annotations, yield from,
   starred targets, raise ... from, async, @, more than one unpacking in a call, **
   in a dict, class keywords, bare super(), digits with underscores), and a list of
   library names that 2.7 lacks.

What none of them can see: how the code behaves (bytes against str, division,
iterators against lists), and library calls not on the list.  Only Poser's own Python
can show those; docs/poser.md says how to try the script there.
"""

import ast
import io
import tokenize
import unittest
import warnings

from script_support import SCRIPT

with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    from lib2to3 import pygram, pytree
    from lib2to3.pgen2 import driver

# Names a Python 3 programmer reaches for that 2.7 does not have (module, attribute).
MISSING_IN_27 = {
    ("subprocess", "DEVNULL"), ("subprocess", "run"), ("subprocess", "TimeoutExpired"),
    ("socket", "create_server"), ("time", "monotonic"), ("time", "perf_counter"),
    ("shutil", "which"), ("math", "isfinite"), ("math", "inf"), ("math", "isclose"),
    ("os", "replace"), ("os", "scandir"), ("os", "cpu_count"),
}
MISSING_BUILTINS_27 = {"BlockingIOError", "ConnectionResetError", "ConnectionError",
                       "FileNotFoundError", "ProcessLookupError", "TimeoutError",
                       "PermissionError", "InterruptedError", "ascii", "exec"}


def py37_problems(source):
    try:
        ast.parse(source, feature_version=(3, 7))
    except SyntaxError as e:
        return ["3.7 grammar, line %s: %s" % (e.lineno, e.msg)]
    return []


def union_grammar_problems(source):
    """lib2to3's grammar without the print statement, as print_function makes it."""
    d = driver.Driver(pygram.python_grammar_no_print_statement, convert=pytree.convert)
    try:
        d.parse_string(source)
    except Exception as e:     # lib2to3 raises its own ParseError and TokenError
        return ["2.7 grammar: %s" % (e,)]
    return []


def py3_only_problems(source):
    tree = ast.parse(source)
    found = []

    def note(node, what):
        found.append("line %d: %s" % (getattr(node, "lineno", 0), what))

    futures = {a.name for n in tree.body if isinstance(n, ast.ImportFrom)
               and n.module == "__future__" for a in n.names}
    for node in ast.walk(tree):
        if isinstance(node, ast.Call) and isinstance(node.func, ast.Name) \
                and node.func.id == "print" and "print_function" not in futures:
            note(node, "print() without from __future__ import print_function")
        if isinstance(node, ast.JoinedStr):
            note(node, "f-string")
        elif isinstance(node, ast.Nonlocal):
            note(node, "nonlocal")
        elif isinstance(node, (ast.AsyncFunctionDef, ast.Await, ast.AsyncFor, ast.AsyncWith)):
            note(node, "async")
        elif isinstance(node, ast.YieldFrom):
            note(node, "yield from")
        elif isinstance(node, ast.AnnAssign):
            note(node, "annotated assignment")
        elif isinstance(node, ast.Raise) and node.cause is not None:
            note(node, "raise ... from")
        elif isinstance(node, ast.BinOp) and isinstance(node.op, ast.MatMult):
            note(node, "the @ operator")
        elif isinstance(node, (ast.FunctionDef, ast.Lambda)):
            args = node.args
            if args.kwonlyargs:
                note(node, "keyword-only arguments")
            if args.posonlyargs:
                note(node, "positional-only arguments")
            every = args.posonlyargs + args.args + args.kwonlyargs + \
                [a for a in (args.vararg, args.kwarg) if a is not None]
            if any(a.annotation is not None for a in every) or \
                    getattr(node, "returns", None) is not None:
                note(node, "annotations")
        elif isinstance(node, ast.ClassDef) and node.keywords:
            note(node, "class keywords")
        elif isinstance(node, (ast.Assign, ast.For)):
            targets = node.targets if isinstance(node, ast.Assign) else [node.target]
            if any(isinstance(t, ast.Starred) for target in targets for t in ast.walk(target)):
                note(node, "starred assignment")
        elif isinstance(node, ast.Call):
            starred = [i for i, a in enumerate(node.args) if isinstance(a, ast.Starred)]
            if len(starred) > 1 or (starred and starred[0] != len(node.args) - 1):
                note(node, "unpacking in a call beyond 2.7's single trailing *args")
            if sum(1 for k in node.keywords if k.arg is None) > 1:
                note(node, "more than one **kwargs")
            if isinstance(node.func, ast.Name) and node.func.id == "super" and not node.args:
                note(node, "super() without arguments")
        elif isinstance(node, ast.Dict) and None in node.keys:
            note(node, "** in a dict display")
        elif isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name) \
                and (node.value.id, node.attr) in MISSING_IN_27:
            note(node, "%s.%s is not in Python 2.7" % (node.value.id, node.attr))
        elif isinstance(node, ast.Name) and node.id in MISSING_BUILTINS_27:
            note(node, "%s is not a Python 2.7 builtin" % node.id)
    for tok in tokenize.generate_tokens(io.StringIO(source).readline):
        if tok.type == tokenize.NUMBER and "_" in tok.string:
            found.append("line %d: digits with underscores" % tok.start[0])
    return found


def python2_problems(source):
    return union_grammar_problems(source) + py3_only_problems(source)


class GrammarTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SCRIPT) as f:
            cls.source = f.read()

    def test_the_script_parses_as_python_37(self):
        self.assertEqual(py37_problems(self.source), [])

    def test_the_script_parses_as_python_27(self):
        self.assertEqual(python2_problems(self.source), [])

    def test_each_check_refuses_what_it_is_for(self):
        cases = [
            (py37_problems, "if (n := 1):\n    pass\n"),
            (py37_problems, "def f(a, /):\n    pass\n"),
            (py37_problems, "match x:\n    case 1:\n        pass\n"),
            (union_grammar_problems, "print 'x'\n"),
            (union_grammar_problems, "def f(:\n"),
            (py3_only_problems, "x = f'{a}'\n"),
            (py3_only_problems, "def f():\n    nonlocal x\n"),
            (py3_only_problems, "def f(*, a):\n    pass\n"),
            (py3_only_problems, "def f(a: int) -> int:\n    pass\n"),
            (py3_only_problems, "def g():\n    yield from x\n"),
            (py3_only_problems, "a, *b = c\n"),
            (py3_only_problems, "raise X from Y\n"),
            (py3_only_problems, "async def f():\n    await x\n"),
            (py3_only_problems, "x = a @ b\n"),
            (py3_only_problems, "f(*a, *b)\n"),
            (py3_only_problems, "d = {**a}\n"),
            (py3_only_problems, "class A(metaclass=M):\n    pass\n"),
            (py3_only_problems, "class A(B):\n    def f(self):\n        super().f()\n"),
            (py3_only_problems, "x = 1_000\n"),
            (py3_only_problems, "print(1)\n"),
            (py3_only_problems, "import subprocess\nsubprocess.run(['a'])\n"),
            (py3_only_problems, "try:\n    pass\nexcept BlockingIOError:\n    pass\n"),
        ]
        for check, source in cases:
            with self.subTest(check=check.__name__, source=source):
                self.assertNotEqual(check(source), [])

    def test_the_checks_pass_what_both_pythons_take(self):
        common = ("from __future__ import print_function, division\n"
                  "import subprocess\n"
                  "def f(a, b=1, *args, **kwargs):\n"
                  "    print('%d' % a, end='')\n"
                  "    return g(*args, **kwargs)\n"
                  "class A(object):\n"
                  "    def f(self):\n"
                  "        super(A, self).f()\n"
                  "x = {'a': 1}\n")
        for check in (py37_problems, union_grammar_problems, py3_only_problems):
            with self.subTest(check=check.__name__):
                self.assertEqual(check(common), [])


if __name__ == "__main__":
    unittest.main()
