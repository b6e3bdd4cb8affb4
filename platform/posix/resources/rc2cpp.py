#!/usr/bin/env python3
"""Turns a resource script (.rc) into C++ data that our POSIX layer embeds.

It reads what a small program's .rc holds: #include of a local header with #define
lines (system headers such as <windows.h> are skipped; their style names come from the
table below), DIALOG and DIALOGEX statements with their controls, and ICON statements,
whose .ico file is embedded byte for byte.  Other resource kinds are skipped.

The styles come out as the Windows resource compiler of the mingw-w64 tool chain
writes them, so the same template gives the same windows on both hosts:
  * every control gets WS_CHILD | WS_VISIBLE;
  * a shorthand statement (LTEXT, PUSHBUTTON, ...) adds its kind's type bits always,
    and its default extras (WS_TABSTOP, WS_GROUP, ...) only when no style is written;
  * a dialog without STYLE is WS_POPUP | WS_BORDER | WS_SYSMENU; CAPTION adds
    WS_CAPTION and FONT adds DS_SETFONT;
  * resource names and the dialog's CLASS are stored upper-cased.

usage: rc2cpp.py input.rc -o output.cpp [--depfile output.d] [-I dir ...]

A quoted #include is looked for beside the including file first, then in each -I folder
in order, as the Windows resource compiler does (the build puts generated headers, such
as the version, in a folder of its own).

Numbers follow C: a leading 0 makes octal, 0x hexadecimal. #if has the C preprocessor's
arithmetic in 64 bits (integer division, unsigned operands, every operator). Anything
the converter cannot take, however deep, long or malformed, ends with one
"file:line: error:" line and exit code 1.
"""

import argparse
import os
import re
import sys

# ---- the SDK's values for the names a resource script uses ------------------------------

WS = {
    "WS_OVERLAPPED": 0x00000000, "WS_TILED": 0x00000000, "WS_POPUP": 0x80000000,
    "WS_CHILD": 0x40000000, "WS_CHILDWINDOW": 0x40000000, "WS_MINIMIZE": 0x20000000,
    "WS_ICONIC": 0x20000000, "WS_VISIBLE": 0x10000000, "WS_DISABLED": 0x08000000,
    "WS_CLIPSIBLINGS": 0x04000000, "WS_CLIPCHILDREN": 0x02000000, "WS_MAXIMIZE": 0x01000000,
    "WS_CAPTION": 0x00C00000, "WS_BORDER": 0x00800000, "WS_DLGFRAME": 0x00400000,
    "WS_VSCROLL": 0x00200000, "WS_HSCROLL": 0x00100000, "WS_SYSMENU": 0x00080000,
    "WS_THICKFRAME": 0x00040000, "WS_SIZEBOX": 0x00040000, "WS_GROUP": 0x00020000,
    "WS_TABSTOP": 0x00010000, "WS_MINIMIZEBOX": 0x00020000, "WS_MAXIMIZEBOX": 0x00010000,
    "WS_OVERLAPPEDWINDOW": 0x00CF0000, "WS_TILEDWINDOW": 0x00CF0000,
    "WS_POPUPWINDOW": 0x80880000,
    "WS_EX_DLGMODALFRAME": 0x1, "WS_EX_NOPARENTNOTIFY": 0x4, "WS_EX_TOPMOST": 0x8,
    "WS_EX_ACCEPTFILES": 0x10, "WS_EX_TRANSPARENT": 0x20, "WS_EX_MDICHILD": 0x40,
    "WS_EX_TOOLWINDOW": 0x80, "WS_EX_WINDOWEDGE": 0x100, "WS_EX_CLIENTEDGE": 0x200,
    "WS_EX_CONTEXTHELP": 0x400, "WS_EX_RIGHT": 0x1000, "WS_EX_LEFT": 0x0,
    "WS_EX_RTLREADING": 0x2000, "WS_EX_LTRREADING": 0x0, "WS_EX_LEFTSCROLLBAR": 0x4000,
    "WS_EX_RIGHTSCROLLBAR": 0x0, "WS_EX_CONTROLPARENT": 0x10000, "WS_EX_STATICEDGE": 0x20000,
    "WS_EX_APPWINDOW": 0x40000, "WS_EX_OVERLAPPEDWINDOW": 0x300, "WS_EX_PALETTEWINDOW": 0x188,
    "WS_EX_LAYERED": 0x80000, "WS_EX_NOACTIVATE": 0x8000000,
    "DS_ABSALIGN": 0x1, "DS_SYSMODAL": 0x2, "DS_3DLOOK": 0x4, "DS_FIXEDSYS": 0x8,
    "DS_NOFAILCREATE": 0x10, "DS_LOCALEDIT": 0x20, "DS_SETFONT": 0x40, "DS_MODALFRAME": 0x80,
    "DS_NOIDLEMSG": 0x100, "DS_SETFOREGROUND": 0x200, "DS_CONTROL": 0x400, "DS_CENTER": 0x800,
    "DS_CENTERMOUSE": 0x1000, "DS_CONTEXTHELP": 0x2000, "DS_SHELLFONT": 0x48,
    "SS_LEFT": 0x0, "SS_CENTER": 0x1, "SS_RIGHT": 0x2, "SS_ICON": 0x3, "SS_BLACKRECT": 0x4,
    "SS_GRAYRECT": 0x5, "SS_WHITERECT": 0x6, "SS_BLACKFRAME": 0x7, "SS_GRAYFRAME": 0x8,
    "SS_WHITEFRAME": 0x9, "SS_SIMPLE": 0xB, "SS_LEFTNOWORDWRAP": 0xC, "SS_OWNERDRAW": 0xD,
    "SS_BITMAP": 0xE, "SS_ETCHEDHORZ": 0x10, "SS_ETCHEDVERT": 0x11, "SS_ETCHEDFRAME": 0x12,
    "SS_NOPREFIX": 0x80, "SS_NOTIFY": 0x100, "SS_CENTERIMAGE": 0x200, "SS_SUNKEN": 0x1000,
    "BS_PUSHBUTTON": 0x0, "BS_DEFPUSHBUTTON": 0x1, "BS_CHECKBOX": 0x2, "BS_AUTOCHECKBOX": 0x3,
    "BS_RADIOBUTTON": 0x4, "BS_3STATE": 0x5, "BS_AUTO3STATE": 0x6, "BS_GROUPBOX": 0x7,
    "BS_USERBUTTON": 0x8, "BS_AUTORADIOBUTTON": 0x9, "BS_PUSHBOX": 0xA, "BS_OWNERDRAW": 0xB,
    "BS_LEFTTEXT": 0x20, "BS_RIGHTBUTTON": 0x20, "BS_TEXT": 0x0, "BS_ICON": 0x40,
    "BS_BITMAP": 0x80, "BS_LEFT": 0x100, "BS_RIGHT": 0x200, "BS_CENTER": 0x300, "BS_TOP": 0x400,
    "BS_BOTTOM": 0x800, "BS_VCENTER": 0xC00, "BS_PUSHLIKE": 0x1000, "BS_MULTILINE": 0x2000,
    "BS_NOTIFY": 0x4000, "BS_FLAT": 0x8000,
    "CBS_SIMPLE": 0x1, "CBS_DROPDOWN": 0x2, "CBS_DROPDOWNLIST": 0x3, "CBS_OWNERDRAWFIXED": 0x10,
    "CBS_OWNERDRAWVARIABLE": 0x20, "CBS_AUTOHSCROLL": 0x40, "CBS_OEMCONVERT": 0x80,
    "CBS_SORT": 0x100, "CBS_HASSTRINGS": 0x200, "CBS_NOINTEGRALHEIGHT": 0x400,
    "CBS_DISABLENOSCROLL": 0x800, "CBS_UPPERCASE": 0x2000, "CBS_LOWERCASE": 0x4000,
    "ES_LEFT": 0x0, "ES_CENTER": 0x1, "ES_RIGHT": 0x2, "ES_MULTILINE": 0x4, "ES_UPPERCASE": 0x8,
    "ES_LOWERCASE": 0x10, "ES_PASSWORD": 0x20, "ES_AUTOVSCROLL": 0x40, "ES_AUTOHSCROLL": 0x80,
    "ES_NOHIDESEL": 0x100, "ES_OEMCONVERT": 0x400, "ES_READONLY": 0x800, "ES_WANTRETURN": 0x1000,
    "ES_NUMBER": 0x2000,
    "LBS_NOTIFY": 0x1, "LBS_SORT": 0x2, "LBS_NOREDRAW": 0x4, "LBS_MULTIPLESEL": 0x8,
    "LBS_OWNERDRAWFIXED": 0x10, "LBS_OWNERDRAWVARIABLE": 0x20, "LBS_HASSTRINGS": 0x40,
    "LBS_USETABSTOPS": 0x80, "LBS_NOINTEGRALHEIGHT": 0x100, "LBS_MULTICOLUMN": 0x200,
    "LBS_WANTKEYBOARDINPUT": 0x400, "LBS_EXTENDEDSEL": 0x800, "LBS_DISABLENOSCROLL": 0x1000,
    "LBS_NODATA": 0x2000, "LBS_NOSEL": 0x4000, "LBS_STANDARD": 0x00A00003,
    "SBS_HORZ": 0x0, "SBS_VERT": 0x1,
    "IDOK": 1, "IDCANCEL": 2, "IDABORT": 3, "IDRETRY": 4, "IDIGNORE": 5, "IDYES": 6, "IDNO": 7,
    "IDCLOSE": 8, "IDHELP": 9, "IDC_STATIC": -1,
}

CHILD_VISIBLE = WS["WS_CHILD"] | WS["WS_VISIBLE"]

ATOMS = {"button": 0x80, "edit": 0x81, "static": 0x82, "listbox": 0x83, "scrollbar": 0x84,
         "combobox": 0x85}

# statement: (has text, class atom, type bits always set, extras when no style is written)
SHORTHAND = {
    "LTEXT": (True, 0x82, WS["SS_LEFT"], WS["WS_GROUP"]),
    "CTEXT": (True, 0x82, WS["SS_CENTER"], WS["WS_GROUP"]),
    "RTEXT": (True, 0x82, WS["SS_RIGHT"], WS["WS_GROUP"]),
    "ICON": (True, 0x82, WS["SS_ICON"], 0),
    "PUSHBUTTON": (True, 0x80, WS["BS_PUSHBUTTON"], WS["WS_TABSTOP"]),
    "DEFPUSHBUTTON": (True, 0x80, WS["BS_DEFPUSHBUTTON"], WS["WS_TABSTOP"]),
    "PUSHBOX": (True, 0x80, WS["BS_PUSHBOX"], WS["WS_TABSTOP"]),
    "GROUPBOX": (True, 0x80, WS["BS_GROUPBOX"], 0),
    "CHECKBOX": (True, 0x80, WS["BS_CHECKBOX"], WS["WS_TABSTOP"]),
    "AUTOCHECKBOX": (True, 0x80, WS["BS_AUTOCHECKBOX"], WS["WS_TABSTOP"]),
    "RADIOBUTTON": (True, 0x80, WS["BS_RADIOBUTTON"], 0),
    "AUTORADIOBUTTON": (True, 0x80, WS["BS_AUTORADIOBUTTON"], 0),
    "STATE3": (True, 0x80, WS["BS_3STATE"], WS["WS_TABSTOP"]),
    "AUTO3STATE": (True, 0x80, WS["BS_AUTO3STATE"], WS["WS_TABSTOP"]),
    "COMBOBOX": (False, 0x85, 0, WS["CBS_SIMPLE"] | WS["WS_TABSTOP"]),
    "EDITTEXT": (False, 0x81, WS["ES_LEFT"], WS["WS_BORDER"] | WS["WS_TABSTOP"]),
    "LISTBOX": (False, 0x83, 0, WS["LBS_NOTIFY"] | WS["WS_BORDER"]),
    "SCROLLBAR": (False, 0x84, WS["SBS_HORZ"], 0),
}

MEMORY_FLAGS = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD", "LOADONCALL",
                "SHARED", "NONSHARED"}
SYSTEM_HEADERS = {"windows.h", "winres.h", "winresrc.h", "afxres.h", "commctrl.h", "winuser.h",
                  "richedit.h", "dlgs.h", "winver.h", "ntdef.h", "winnt.h"}
BLOCK_KINDS = {"MENU", "MENUEX", "ACCELERATORS", "VERSIONINFO", "STRINGTABLE", "DESIGNINFO",
               "TEXTINCLUDE", "TOOLBAR", "DLGINIT", "MESSAGETABLE"}
DEFAULT_DIALOG_STYLE = WS["WS_POPUP"] | WS["WS_BORDER"] | WS["WS_SYSMENU"]


class RcError(Exception):
    def __init__(self, where, message):
        super().__init__(f"{where[0]}:{where[1]}: error: {message}")


# Bounds that keep a hostile or broken script from exhausting the converter: C
# compilers have the like (GCC's #include depth is 200).
MAX_INCLUDE_DEPTH = 200
MAX_NESTING = 200        # parentheses and unary operators in one expression
MAX_DEFINE_CHAIN = 200   # a name defined as a name defined as ... a value
MAX_EXPANDED_TOKENS = 100_000

INT_MIN, INT_MAX, UINT_MAX = -(1 << 63), (1 << 63) - 1, (1 << 64) - 1

# Each level of the bounds above costs a few Python frames, and they may stack (a
# chain of #defines inside parentheses inside included files): room for all of them.
sys.setrecursionlimit(max(sys.getrecursionlimit(), 10000))


def shown(text, limit=60):
    """Source text for a message, cut short."""
    text = " ".join(text.split())
    return text if len(text) <= limit else text[:limit] + "..."


def integer_constant(text, where):
    """A C integer constant: decimal, octal after a leading 0, hexadecimal after 0x,
    with u and l suffixes; returns (value, unsigned) in the 64 bits of C's intmax_t.
    A decimal or octal constant too big for the signed type is unsigned, as in GCC."""
    m = re.fullmatch(r"(0[xX][0-9a-fA-F]+|[0-9]+)([uU](?:ll|LL|[lL])?|(?:ll|LL|[lL])[uU]?)?", text)
    if not m:
        if "." in text or re.fullmatch(r"[0-9]+[eE][-+]?[0-9]*", text):
            raise RcError(where, f"floating constant '{shown(text)}' where an integer is needed")
        raise RcError(where, f"bad integer constant '{shown(text)}'")
    digits, suffix = m.group(1), m.group(2) or ""
    if digits[:2] in ("0x", "0X"):
        body, base, most = digits[2:].lstrip("0"), 16, 16
    elif digits.startswith("0"):
        bad = re.search(r"[89]", digits)
        if bad:
            raise RcError(where, f"invalid digit '{bad.group(0)}' in octal constant '{shown(text)}'")
        body, base, most = digits.lstrip("0"), 8, 22
    else:
        body, base, most = digits, 10, 20
    # The digits are counted first, so that no huge literal is ever converted.
    value = int(body or "0", base) if len(body) <= most else UINT_MAX + 1
    if value > UINT_MAX:
        raise RcError(where, f"integer constant '{shown(text)}' does not fit 64 bits")
    return value, "u" in suffix.lower() or value > INT_MAX


class Value:
    """An #if operand: C's intmax_t or uintmax_t."""
    __slots__ = ("v", "unsigned")

    def __init__(self, v, unsigned=False):
        self.v, self.unsigned = v, unsigned


class Condition:
    """C's #if expression: the preprocessor's integer arithmetic in 64 bits, signed
    unless an operand is unsigned, with every operator C allows there. Names are
    replaced by their #define'd values, `defined` answers whether a name is defined,
    and a name left over is 0. Division by zero, signed overflow and shifts past the
    width are errors, but only where C evaluates them (not behind a false && or a
    true ||, nor in the branch ?: does not take)."""

    TOKEN = re.compile(r"""
        (?P<ws>\s+)
      | (?P<number>\.?[0-9](?:[eEpP][+-]|[0-9a-zA-Z_.])*)
      | (?P<char>L?'(?:[^'\\\n]|\\.)*')
      | (?P<name>[A-Za-z_]\w*)
      | (?P<op>\|\||&&|==|!=|<=|>=|<<|>>|[-+*/%<>&|^~!?:()])
    """, re.VERBOSE)

    BINARY = {  # operator: precedence, higher binds tighter
        "*": 10, "/": 10, "%": 10, "+": 9, "-": 9, "<<": 8, ">>": 8,
        "<": 7, ">": 7, "<=": 7, ">=": 7, "==": 6, "!=": 6,
        "&": 5, "^": 4, "|": 3, "&&": 2, "||": 1,
    }

    def __init__(self, defines, where):
        self.defines, self.where = defines, where

    def error(self, message):
        raise RcError(self.where, message)

    def lex(self, text):
        tokens, pos = [], 0
        while pos < len(text):
            m = self.TOKEN.match(text, pos)
            if not m:
                self.error(f"unexpected character {text[pos]!r} in #if")
            pos = m.end()
            if m.lastgroup != "ws":
                tokens.append((m.lastgroup, m.group(m.lastgroup)))
        return tokens

    def expand(self, tokens, active=frozenset(), out=None):
        """Macro expansion: `defined` first, then every defined name by its value
        (not again inside its own value, as C does), every other name by 0."""
        out = [] if out is None else out
        if len(active) > MAX_DEFINE_CHAIN:
            self.error(f"#define chain longer than {MAX_DEFINE_CHAIN} names in #if")
        i = 0
        while i < len(tokens):
            kind, text = tokens[i]
            i += 1
            if kind == "name" and text == "defined":
                parens = i < len(tokens) and tokens[i] == ("op", "(")
                j = i + 1 if parens else i
                if j >= len(tokens) or tokens[j][0] != "name":
                    self.error("'defined' needs a name")
                name = tokens[j][1]
                j += 1
                if parens:
                    if j >= len(tokens) or tokens[j] != ("op", ")"):
                        self.error("missing ')' after 'defined'")
                    j += 1
                out.append(("number", "1" if name in self.defines else "0"))
                i = j
            elif kind == "name" and text in self.defines and text not in active:
                self.expand(self.lex(self.defines[text]), active | {text}, out)
            elif kind == "name":
                out.append(("number", "0"))
            else:
                out.append((kind, text))
            if len(out) > MAX_EXPANDED_TOKENS:
                self.error(f"#if expands to more than {MAX_EXPANDED_TOKENS} tokens")
        return out

    def evaluate(self, text):
        self.tokens = self.expand(self.lex(text))
        self.pos, self.depth = 0, 0
        if not self.tokens:
            self.error("#if with no expression")
        value = self.conditional(True)
        if self.pos != len(self.tokens):
            self.error(f"unexpected '{self.tokens[self.pos][1]}' in #if")
        return value.v != 0

    # -- parsing and evaluating at once; `live` is false where C does not evaluate
    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else (None, None)

    def take(self, what):
        if self.pos >= len(self.tokens):
            self.error(f"#if ends where {what} should be")
        self.pos += 1
        return self.tokens[self.pos - 1]

    def nest(self):
        self.depth += 1
        if self.depth > MAX_NESTING:
            self.error(f"#if nested deeper than {MAX_NESTING} levels")

    def conditional(self, live):
        self.nest()
        cond = self.binary(1, live)
        if self.peek() == ("op", "?"):
            self.pos += 1
            yes = self.conditional(live and cond.v != 0)
            if self.take("':'") != ("op", ":"):
                self.error("'?' without ':' in #if")
            no = self.conditional(live and cond.v == 0)
            unsigned = yes.unsigned or no.unsigned
            chosen = yes if cond.v != 0 else no
            cond = Value(chosen.v & UINT_MAX if unsigned else chosen.v, unsigned)
        self.depth -= 1
        return cond

    def binary(self, lowest, live):
        left = self.unary(live)
        while True:
            kind, op = self.peek()
            prec = self.BINARY.get(op) if kind == "op" else None
            if prec is None or prec < lowest:
                return left
            self.pos += 1
            self.nest()  # the right operand is parsed a level down
            if op == "&&":
                right = self.binary(prec + 1, live and left.v != 0)
                left = Value(int(left.v != 0 and right.v != 0))
            elif op == "||":
                right = self.binary(prec + 1, live and left.v == 0)
                left = Value(int(left.v != 0 or right.v != 0))
            else:
                right = self.binary(prec + 1, live)
                left = self.apply(op, left, right, live)
            self.depth -= 1

    def unary(self, live):
        kind, text = self.take("a value")
        if kind == "op" and text in ("-", "+", "~", "!"):
            self.nest()
            operand = self.unary(live)
            self.depth -= 1
            v, unsigned = operand.v, operand.unsigned
            if text == "!":
                return Value(int(v == 0))
            if text == "+":
                return operand
            if text == "~":
                return Value(~v & UINT_MAX if unsigned else ~v, unsigned)
            if unsigned:
                return Value(-v & UINT_MAX, True)
            if -v > INT_MAX and live:
                self.error("signed overflow in #if")
            return Value(-v)
        if (kind, text) == ("op", "("):
            value = self.conditional(live)
            if self.take("')'") != ("op", ")"):
                self.error("missing ')' in #if")
            return value
        if kind == "number":
            return Value(*integer_constant(text, self.where))
        if kind == "char":
            return Value(self.character(text))
        self.error(f"expected a value in #if, found '{text}'")

    def character(self, text):
        body = text[text.index("'") + 1:-1]
        escapes = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "f": 12, "v": 11, "\\": 92,
                   "'": 39, '"': 34, "?": 63}
        if len(body) == 1 and body != "\\":
            return ord(body)
        m = re.fullmatch(r"\\(?:([0-7]{1,3})|x([0-9a-fA-F]{1,2})|(.))", body)
        if m and m.group(1):
            return int(m.group(1), 8)
        if m and m.group(2):
            return int(m.group(2), 16)
        if m and m.group(3) in escapes:
            return escapes[m.group(3)]
        self.error(f"bad character constant {text} in #if")

    def apply(self, op, a, b, live):
        if op in ("<<", ">>"):
            # The left operand's type; the count must lie within its width.
            unsigned = a.unsigned
            count = b.v
            if not 0 <= count < 64:
                if live:
                    self.error(f"shift by {count} in #if: the count must lie from 0 to 63")
                return Value(0, unsigned)
            if op == ">>":
                return Value(a.v >> count, unsigned)
            result = a.v << count
            if unsigned:
                return Value(result & UINT_MAX, True)
            if (a.v < 0 or result > INT_MAX) and live:
                self.error("signed overflow in #if")
            return Value(result if result <= INT_MAX else 0)
        unsigned = a.unsigned or b.unsigned
        x, y = (a.v & UINT_MAX, b.v & UINT_MAX) if unsigned else (a.v, b.v)
        if op in ("<", ">", "<=", ">=", "==", "!="):
            return Value(int({"<": x < y, ">": x > y, "<=": x <= y, ">=": x >= y,
                              "==": x == y, "!=": x != y}[op]))
        if op in ("/", "%"):
            if y == 0:
                if live:
                    self.error("division by zero in #if")
                return Value(0, unsigned)
            # C truncates toward zero; the remainder takes the dividend's sign.
            q = abs(x) // abs(y)
            if (x < 0) != (y < 0):
                q = -q
            result = q if op == "/" else x - q * y
        else:
            result = {"*": x * y, "+": x + y, "-": x - y, "&": x & y, "^": x ^ y, "|": x | y}[op]
        if unsigned:
            return Value(result & UINT_MAX, True)
        if not INT_MIN <= result <= INT_MAX:
            if live:
                self.error("signed overflow in #if")
            return Value(0)
        return Value(result)


# ---- preprocessing ------------------------------------------------------------------------

def strip_comments(text):
    """Blanks out comments, keeping line breaks so line numbers stay right."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != "\n":
                if text[j] == '"':
                    if j + 1 < n and text[j + 1] == '"':
                        j += 2
                        continue
                    break
                if text[j] == "\\":
                    j += 1
                j += 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            block = text[i:] if j < 0 else text[i:j + 2]
            out.append("\n" * block.count("\n"))
            i = n if j < 0 else j + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Preprocessor:
    def __init__(self, include_dirs=()):
        self.defines = {"RC_INVOKED": "1", "_WIN32": "1"}
        self.include_dirs = list(include_dirs)
        self.depends = []
        self.lines = []  # (file, line number, text) after directives and conditionals
        self.open_files = []  # the chain of #includes being read

    def run(self, path, included_at=None):
        path = os.path.abspath(path)
        # Headers may include each other behind guards, so a file met again is no
        # error by itself; a chain this long is, and the message names its loop.
        if len(self.open_files) >= MAX_INCLUDE_DEPTH:
            again = [f for f in self.open_files if self.open_files.count(f) > 1]
            loop = f" ({os.path.basename(again[0])} includes itself)" if again else ""
            raise RcError(included_at, f"#include nested deeper than {MAX_INCLUDE_DEPTH} files{loop}")
        if path not in self.depends:
            self.depends.append(path)
        try:
            with open(path, encoding="latin-1") as f:
                text = f.read()
        except OSError as e:
            raise RcError(included_at or (path, 0), f"cannot read {path}: {e.strerror}")
        self.open_files.append(path)
        try:
            self.read(path, text)
        finally:
            self.open_files.pop()

    def read(self, path, text):
        text = strip_comments(text.replace("\r\n", "\n"))
        raw = text.split("\n")
        # Backslash-newline joins lines, as the C preprocessor does.
        joined, k = [], 0
        while k < len(raw):
            start, line = k + 1, raw[k]
            while line.endswith("\\") and k + 1 < len(raw):
                k += 1
                line = line[:-1] + raw[k]
            joined.append((start, line))
            k += 1
        stack = []  # per #if: [taking now, some branch taken, parent taking]
        for number, line in joined:
            where = (path, number)
            taking = all(frame[0] for frame in stack)
            stripped = line.strip()
            if stripped.startswith("#"):
                m = re.match(r"([A-Za-z_]+)(.*)", stripped[1:].strip())
                directive, rest = (m.group(1), m.group(2).strip()) if m else ("", "")
                if directive in ("if", "ifdef", "ifndef"):
                    if not taking:
                        stack.append([False, True, False])
                        continue
                    if directive == "ifdef":
                        value = rest.split()[0] in self.defines if rest else False
                    elif directive == "ifndef":
                        value = rest.split()[0] not in self.defines if rest else True
                    else:
                        value = self.condition(rest, where)
                    stack.append([value, value, True])
                elif directive == "elif":
                    if not stack:
                        raise RcError(where, "#elif without #if")
                    frame = stack[-1]
                    if frame[1] or not frame[2]:
                        frame[0] = False
                    else:
                        frame[0] = self.condition(rest, where)
                        frame[1] = frame[0]
                elif directive == "else":
                    if not stack:
                        raise RcError(where, "#else without #if")
                    frame = stack[-1]
                    frame[0] = frame[2] and not frame[1]
                    frame[1] = True
                elif directive == "endif":
                    if not stack:
                        raise RcError(where, "#endif without #if")
                    stack.pop()
                elif not taking:
                    continue
                elif directive == "define":
                    m = re.match(r"([A-Za-z_]\w*)(\([^)]*\))?\s*(.*)", rest)
                    if not m:
                        raise RcError(where, "bad #define")
                    if not m.group(2):  # function-like macros are of no use to a resource
                        self.defines[m.group(1)] = m.group(3).strip()
                elif directive == "undef":
                    self.defines.pop(rest.split()[0] if rest else "", None)
                elif directive == "include":
                    self.include(rest, path, where)
                elif directive == "error":
                    raise RcError(where, f"#error {rest}")
                # #pragma and anything else: nothing for a resource compiler to keep
                continue
            if taking:
                self.lines.append((path, number, line))
        if stack:
            raise RcError((path, len(joined)), "#if without #endif")

    def include(self, rest, current, where):
        m = re.match(r'"([^"]+)"|<([^>]+)>', rest)
        if not m:
            raise RcError(where, "bad #include")
        if m.group(2):
            return  # a system header: its names are in our table
        name = m.group(1)
        if "\0" in name:
            raise RcError(where, "a NUL byte in the #include file name")
        candidates = [os.path.join(d, name) for d in [os.path.dirname(current)] + self.include_dirs]
        found = next((c for c in candidates if os.path.exists(c)), None)
        if found:
            self.run(found, where)
        elif os.path.basename(name).lower() in SYSTEM_HEADERS:
            return
        else:
            raise RcError(where, f"cannot find include file \"{name}\"")

    def condition(self, text, where):
        return Condition(self.defines, where).evaluate(text)


# ---- tokens -----------------------------------------------------------------------------------

TOKEN = re.compile(r"""
    (?P<ws>[ \t\f\v]+)
  | (?P<string>L?"(?:[^"\\\n]|\\.|"")*")
  | (?P<number>0[xX][0-9a-fA-F]+[uUlL]*|\d+[uUlL]*)
  | (?P<name>[A-Za-z_][\w.]*)
  | (?P<punct>[,|()+\-~&{}!])
""", re.VERBOSE)


class Token:
    def __init__(self, kind, text, where):
        self.kind, self.text, self.where = kind, text, where

    def __repr__(self):
        return f"{self.kind}:{self.text}"


def tokenize(lines):
    tokens = []
    for path, number, line in lines:
        pos = 0
        while pos < len(line):
            m = TOKEN.match(line, pos)
            if not m:
                raise RcError((path, number), f"unexpected character {line[pos]!r}")
            pos = m.end()
            kind = m.lastgroup
            if kind != "ws":
                tokens.append(Token(kind, m.group(kind), (path, number)))
    return tokens


def unquote(token):
    text = token.text[1:] if token.text.startswith("L") else token.text
    body, out, i = text[1:-1], [], 0
    escapes = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v",
               "\\": "\\", '"': '"', "'": "'", "0": "\0"}
    while i < len(body):
        c = body[i]
        if c == '"' and body[i + 1:i + 2] == '"':
            out.append('"')
            i += 2
        elif c == "\\" and i + 1 < len(body):
            e = body[i + 1]
            if e in "xX":
                m = re.match(r"[0-9a-fA-F]{1,4}", body[i + 2:])
                if not m:
                    raise RcError(token.where, "bad \\x escape")
                out.append(chr(int(m.group(0), 16) & 0xFF))
                i += 2 + len(m.group(0))
            elif e in "01234567":
                m = re.match(r"[0-7]{1,3}", body[i + 1:])
                out.append(chr(int(m.group(0), 8) & 0xFF))
                i += 1 + len(m.group(0))
            else:
                out.append(escapes.get(e, e))
                i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


# ---- parsing -----------------------------------------------------------------------------------

class Parser:
    def __init__(self, tokens, defines, rc_dir, depends):
        self.tokens, self.pos = tokens, 0
        self.defines = defines
        self.rc_dir = rc_dir
        self.depends = depends
        self.dialogs, self.icons = [], []
        self.expanding = set()
        self.values = {}  # each #define'd number, worked out once
        self.depth = 0

    # -- token access
    def peek(self, offset=0):
        k = self.pos + offset
        return self.tokens[k] if k < len(self.tokens) else None

    def next(self, what="more input"):
        t = self.peek()
        if t is None:
            where = self.tokens[-1].where if self.tokens else ("<input>", 0)
            raise RcError(where, f"unexpected end of file, expected {what}")
        self.pos += 1
        return t

    def at(self, *texts):
        t = self.peek()
        return t is not None and t.text.upper() in texts and t.kind in ("name", "punct")

    def expect(self, text):
        t = self.next(f"'{text}'")
        if t.text.upper() != text:
            raise RcError(t.where, f"expected '{text}', found '{t.text}'")

    def comma(self):
        self.expect(",")

    def optional_comma(self):
        if self.at(","):
            self.pos += 1
            return True
        return False

    # -- expressions
    def expand(self, token):
        """The tokens a #define'd name stands for, or None."""
        value = self.defines.get(token.text)
        if value is None:
            return None
        return tokenize([(token.where[0], token.where[1], value)])

    def number(self):
        return self.or_expr()

    def or_expr(self):
        value = self.and_expr()
        while self.at("|"):
            self.pos += 1
            value |= self.and_expr()
        return value

    def and_expr(self):
        value = self.add_expr()
        while self.at("&"):
            self.pos += 1
            value &= self.add_expr()
        return value

    def add_expr(self):
        value = self.unary()
        while self.at("+", "-"):
            op = self.next().text
            rhs = self.unary()
            value = value + rhs if op == "+" else value - rhs
        return value

    def unary(self):
        t = self.next("a number")
        if t.kind == "punct" and t.text in "-+~!(":
            self.depth += 1
            if self.depth > MAX_NESTING:
                raise RcError(t.where, f"expression nested deeper than {MAX_NESTING} levels")
            try:
                if t.text == "(":
                    value = self.or_expr()
                    self.expect(")")
                    return value
                value = self.unary()
                return {"-": -value, "+": value, "~": ~value, "!": int(not value)}[t.text]
            finally:
                self.depth -= 1
        if t.kind == "number":
            return integer_constant(t.text, t.where)[0]
        if t.kind == "name":
            if t.text in self.defines:
                return self.evaluate_define(t)
            if t.text in WS:
                return WS[t.text]
            raise RcError(t.where, f"undefined name '{t.text}'")
        raise RcError(t.where, f"expected a number, found '{t.text}'")

    def evaluate_define(self, t):
        if t.text in self.values:
            return self.values[t.text]
        if t.text in self.expanding:
            raise RcError(t.where, f"'{t.text}' is defined in terms of itself")
        if len(self.expanding) >= MAX_DEFINE_CHAIN:
            raise RcError(t.where, f"#define chain longer than {MAX_DEFINE_CHAIN} names")
        body = self.expand(t)
        if not body:
            raise RcError(t.where, f"'{t.text}' is defined empty")
        self.expanding.add(t.text)
        saved = self.tokens, self.pos
        self.tokens, self.pos = body, 0
        try:
            value = self.or_expr()
            if self.pos != len(body):
                raise RcError(t.where, f"'{t.text}' is not a number")
        finally:
            self.tokens, self.pos = saved
            self.expanding.discard(t.text)
        self.values[t.text] = value
        return value

    def style(self):
        """A style expression: OR'ed terms, where NOT x clears x.

        Returns (set, clear, written): `written` is false when every term is a NOT,
        so the statement's own default extras still apply."""
        set_bits = clear_bits = 0
        written = False
        while True:
            if self.at("NOT"):
                self.pos += 1
                clear_bits |= self.add_expr()
            else:
                set_bits |= self.and_expr()
                written = True
            if not self.at("|"):
                return set_bits & 0xFFFFFFFF, clear_bits & 0xFFFFFFFF, written
            self.pos += 1

    def text(self, what="a string"):
        t = self.next(what)
        if t.kind == "string":
            return unquote(t)
        if t.kind == "name" and t.text in self.defines:
            body = self.expand(t)
            if len(body) == 1 and body[0].kind == "string":
                return unquote(body[0])
        raise RcError(t.where, f"expected {what}, found '{t.text}'")

    def text_or_number(self):
        """Control text, which may also be a resource number (an icon's, say)."""
        t = self.peek()
        if t is not None and t.kind == "string":
            return unquote(self.next())
        if t is not None and t.kind == "name" and t.text in self.defines:
            body = self.expand(t)
            if len(body) == 1 and body[0].kind == "string":
                self.pos += 1
                return unquote(body[0])
        return "#%d" % (self.number() & 0xFFFF)

    def resource_name(self, t):
        if t.kind == "number":
            return None, integer_constant(t.text, t.where)[0] & 0xFFFF
        if t.kind == "name" and t.text in self.defines:
            return None, self.evaluate_define(t) & 0xFFFF
        if t.kind == "string":
            return unquote(t).upper(), 0
        return t.text.upper(), 0

    # -- statements
    def parse(self):
        while self.peek() is not None:
            t = self.next()
            if t.text.upper() == "LANGUAGE":
                self.number(); self.comma(); self.number()
                continue
            if t.text.upper() == "STRINGTABLE":
                self.skip_statement("STRINGTABLE")
                continue
            kind = self.peek()
            if kind is None:
                raise RcError(t.where, f"'{t.text}' is not a resource statement")
            word = kind.text.upper() if kind.kind == "name" else None
            if word in ("DIALOG", "DIALOGEX"):
                self.pos += 1
                self.dialog(t, word == "DIALOGEX")
            elif word == "ICON":
                self.pos += 1
                self.icon(t)
            else:
                self.pos += 1
                self.skip_statement(word)

    def skip_statement(self, kind=None):
        """Skips another kind of resource: over its block, or to the end of its line."""
        start = self.tokens[self.pos - 1].where
        self.memory_flags()
        if kind in BLOCK_KINDS:
            while not self.at("BEGIN", "{"):
                self.next("BEGIN")
            self.skip_block()
        elif self.at("BEGIN", "{"):
            self.skip_block()
        else:
            while self.peek() is not None and self.peek().where == start:
                self.pos += 1

    def skip_block(self):
        depth = 0
        while True:
            t = self.next("END")
            word = t.text.upper()
            if word in ("BEGIN", "{"):
                depth += 1
            elif word in ("END", "}"):
                depth -= 1
                if depth == 0:
                    return

    def memory_flags(self):
        while self.peek() is not None and self.peek().kind == "name" and self.peek().text.upper() in MEMORY_FLAGS:
            self.pos += 1

    def icon(self, name_token):
        self.memory_flags()
        t = self.peek()
        if t is None:
            raise RcError(name_token.where, "ICON needs a file name")
        if t.kind == "string":
            self.pos += 1
            file_name = unquote(t)
        else:
            # An unquoted file name runs to the end of its line.
            parts = []
            while self.peek() is not None and self.peek().where == t.where:
                parts.append(self.next().text)
            file_name = "".join(parts)
        if "\0" in file_name:
            raise RcError(t.where, "a NUL byte in the icon's file name")
        path = file_name if os.path.isabs(file_name) else os.path.join(self.rc_dir, file_name)
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            raise RcError(t.where, f"cannot read icon \"{file_name}\": {e.strerror}")
        # ICONDIR: reserved 0, type 1, at least one image.
        if len(data) < 6 or data[0:2] != b"\0\0" or data[2:4] != b"\1\0" or data[4:6] == b"\0\0":
            raise RcError(t.where, f"\"{file_name}\" is not an .ico file")
        self.depends.append(os.path.abspath(path))
        self.icons.append((self.resource_name(name_token), data))

    def dialog(self, name_token, extended):
        self.memory_flags()
        x = self.number(); self.comma()
        y = self.number(); self.comma()
        cx = self.number(); self.comma()
        cy = self.number()
        if extended and self.optional_comma():
            self.number()  # help id
        d = {"id": self.resource_name(name_token), "x": x, "y": y, "cx": cx, "cy": cy,
             "style": None, "exstyle": 0, "class": None, "caption": None, "point": 0,
             "face": None, "items": [], "extended": extended}
        while not self.at("BEGIN", "{"):
            t = self.next("BEGIN")
            word = t.text.upper()
            if word == "STYLE":
                d["style"] = self.style()[0]
            elif word == "EXSTYLE":
                d["exstyle"] = self.style()[0]
            elif word == "CAPTION":
                d["caption"] = self.text()
            elif word == "CLASS":
                c = self.peek()
                if c is not None and c.kind == "string":
                    d["class"] = self.text().upper()
                else:
                    d["class"] = "#%d" % (self.number() & 0xFFFF)
            elif word == "FONT":
                d["point"] = self.number(); self.comma()
                d["face"] = self.text("a font name")
                while self.optional_comma():  # DIALOGEX: weight, italic, charset
                    self.number()
            elif word == "MENU":
                self.next("a menu name")
            elif word == "LANGUAGE":
                self.number(); self.comma(); self.number()
            elif word in ("CHARACTERISTICS", "VERSION"):
                self.number()
            else:
                raise RcError(t.where, f"unknown dialog option '{t.text}'")
        self.pos += 1
        while not self.at("END", "}"):
            self.control(d)
        self.pos += 1
        style = DEFAULT_DIALOG_STYLE if d["style"] is None else d["style"]
        if d["caption"] is not None:
            style |= WS["WS_CAPTION"]
        if d["face"] is not None:
            style |= WS["DS_SETFONT"]
        d["style"] = style & 0xFFFFFFFF
        self.dialogs.append(d)

    def control(self, d):
        t = self.next("a control or END")
        word = t.text.upper()
        item = {"exstyle": 0}
        if word == "CONTROL":
            item["text"] = self.text_or_number(); self.comma()
            item["id"] = self.number(); self.comma()
            c = self.next("a class name")
            if c.kind == "string":
                cls = unquote(c)
            elif c.kind == "name" and c.text in self.defines:
                body = self.expand(c)
                cls = unquote(body[0]) if len(body) == 1 and body[0].kind == "string" else c.text
            else:
                cls = c.text
            atom = ATOMS.get(cls.lower())
            item["class"], item["atom"] = (None, atom) if atom else (cls, 0)
            self.comma()
            set_bits, clear_bits, _ = self.style()
            item["style"] = (CHILD_VISIBLE | set_bits) & ~clear_bits
            self.comma()
            self.rect(item)
            if self.optional_comma():
                item["exstyle"] = self.style()[0]
                if d["extended"] and self.optional_comma():
                    self.number()  # help id
        elif word in SHORTHAND:
            has_text, atom, type_bits, extras = SHORTHAND[word]
            item["text"] = self.text_or_number() if has_text else ""
            if has_text:
                self.comma()
            item["id"] = self.number(); self.comma()
            item["class"], item["atom"] = None, atom
            base = CHILD_VISIBLE | type_bits
            if word == "ICON":
                item["x"] = self.number(); self.comma()
                item["y"] = self.number()
                item["cx"] = item["cy"] = 0
                if self.optional_comma():
                    item["cx"] = self.number(); self.comma()
                    item["cy"] = self.number()
            else:
                self.rect(item)
            item["style"] = base | extras
            if self.optional_comma():
                set_bits, clear_bits, written = self.style()
                # A written style replaces the kind's extras; NOT alone trims them.
                item["style"] = ((base | set_bits) if written else (base | extras)) & ~clear_bits
                if self.optional_comma():
                    item["exstyle"] = self.style()[0]
                    if d["extended"] and self.optional_comma():
                        self.number()
        else:
            raise RcError(t.where, f"unknown control statement '{t.text}'")
        item["style"] &= 0xFFFFFFFF
        # DIALOG keeps 16-bit ids (so -1 reads back as 65535); DIALOGEX keeps 32 bits.
        item["id"] = item["id"] & (0xFFFFFFFF if d["extended"] else 0xFFFF)
        if item["id"] > 0x7FFFFFFF:
            item["id"] -= 1 << 32
        d["items"].append(item)

    def rect(self, item):
        item["x"] = self.number(); self.comma()
        item["y"] = self.number(); self.comma()
        item["cx"] = self.number(); self.comma()
        item["cy"] = self.number()


# ---- output -----------------------------------------------------------------------------------

def c_string(value):
    if value is None:
        return "nullptr"
    out = []
    for ch in value:
        code = ord(ch)
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= code < 127:
            out.append(ch)
        else:
            out.append("\\%03o" % code)  # octal: never swallows a following digit
    return '"' + "".join(out) + '"'


def c_id(resource_id):
    name, ordinal = resource_id
    return "{%s, %d}" % (c_string(name), ordinal)


def short(value, where_name):
    if not -32768 <= value <= 32767:
        raise RcError(("<output>", 0), f"{where_name} {value} does not fit 16 bits")
    return str(value)


def generate(source_name, dialogs, icons):
    lines = [f"// Generated from {source_name} by the resource converter; edit the .rc instead.",
             '#include "resources/resource_data.h"', "", "namespace {", "",
             "using quorvel::res::DialogItem;", "using quorvel::res::DialogTemplate;",
             "using quorvel::res::IconResource;", "using quorvel::res::ResourceModule;", ""]
    for k, d in enumerate(dialogs):
        if not d["items"]:
            continue
        lines.append(f"const DialogItem dialog{k}Items[] = {{")
        for it in d["items"]:
            lines.append("    {%s, 0x%X, %s, 0x%08Xu, 0x%08Xu, %s, %s, %s, %s, %d}," % (
                c_string(it["class"]), it["atom"], c_string(it["text"]), it["style"],
                it["exstyle"] & 0xFFFFFFFF, short(it["x"], "x"), short(it["y"], "y"),
                short(it["cx"], "width"), short(it["cy"], "height"), it["id"]))
        lines.append("};")
    if dialogs:
        lines.append("const DialogTemplate dialogs[] = {")
        for k, d in enumerate(dialogs):
            items = f"dialog{k}Items" if d["items"] else "nullptr"
            lines.append("    {%s, 0x%08Xu, 0x%08Xu, %s, %s, %s, %s, %s, %s, %d, %s, %s, %d}," % (
                c_id(d["id"]), d["style"], d["exstyle"] & 0xFFFFFFFF, short(d["x"], "x"),
                short(d["y"], "y"), short(d["cx"], "width"), short(d["cy"], "height"),
                c_string(d["class"]), c_string(d["caption"]), d["point"] & 0xFFFF,
                c_string(d["face"]), items, len(d["items"])))
        lines.append("};")
    for k, (_, data) in enumerate(icons):
        lines.append(f"const unsigned char icon{k}Bytes[] = {{")
        for start in range(0, len(data), 16):
            lines.append("    " + ", ".join("0x%02X" % b for b in data[start:start + 16]) + ",")
        lines.append("};")
    if icons:
        lines.append("const IconResource icons[] = {")
        for k, (resource_id, data) in enumerate(icons):
            lines.append(f"    {{{c_id(resource_id)}, icon{k}Bytes, sizeof icon{k}Bytes}},")
        lines.append("};")
    lines += ["",
              "const ResourceModule module{%s, %d, %s, %d};" % (
                  "dialogs" if dialogs else "nullptr", len(dialogs),
                  "icons" if icons else "nullptr", len(icons)),
              "",
              "struct Registration {",
              "  Registration() { quorvel::res::registerModule(&module); }",
              "} registration;",
              "",
              "}  // namespace", ""]
    return "\n".join(lines)


def convert(rc_path, include_dirs=()):
    pre = Preprocessor(include_dirs)
    pre.run(rc_path)
    parser = Parser(tokenize(pre.lines), pre.defines, os.path.dirname(os.path.abspath(rc_path)),
                    pre.depends)
    parser.parse()
    return generate(os.path.basename(rc_path), parser.dialogs, parser.icons), parser.depends


def main(argv):
    ap = argparse.ArgumentParser(description="resource script to embedded C++ data")
    ap.add_argument("rc")
    ap.add_argument("-o", "--output", required=True)
    ap.add_argument("--depfile")
    ap.add_argument("-I", dest="include_dirs", action="append", default=[])
    args = ap.parse_args(argv)
    try:
        code, depends = convert(args.rc, args.include_dirs)
    except RcError as e:
        print(e, file=sys.stderr)
        return 1
    except RecursionError:
        # Each construct has its own bound below this; one that has none still ends
        # with the converter's own message, not Python's.
        print(f"{args.rc}:0: error: too deeply nested for the converter", file=sys.stderr)
        return 1
    with open(args.output, "w", encoding="ascii") as f:
        f.write(code)
    if args.depfile:
        escape = lambda p: p.replace("\\", "/").replace(" ", "\\ ")  # noqa: E731
        with open(args.depfile, "w") as f:
            f.write(escape(args.output) + ": " + " ".join(escape(p) for p in depends) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
