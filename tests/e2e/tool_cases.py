"""Tables of cases that two suites run: the whole-program tests on our POSIX layer and
the Wine suite (tests/wine), which runs the same cases on the real Windows build."""

from e2e_support import DATA_FILES, GOOD_INI, window

# ---- the command line ------------------------------------------------------------

CALLED_BY = "[Quorvel] This program is called by Quorvel.py"
BAD_PORT = "[Quorvel] illegal TCP port number"
BAD_KEY = "[Quorvel] illegal color key"

# "{port}" is the peer's own port, so a tool that went on regardless would be seen
# connecting.
REJECTED_COMMAND_LINES = [
    ([], CALLED_BY),
    (["{port}"], CALLED_BY),
    (["abc", "ff"], CALLED_BY),
    (["{port}", "zz"], CALLED_BY),
    (["0", "ff"], BAD_PORT),
    (["-1", "ff"], BAD_PORT),
    (["65536", "ff"], BAD_PORT),
    (["{port}", "1000000"], BAD_KEY),
    (["{port}", "80000000"], BAD_KEY),
]

ACCEPTED_COMMAND_LINES = [
    ["{port}", "ff00ff"],
    ["{port}", "FFFFFF"],
    ["{port}", "0"],
    ["{port}", "ff00ff", "and", "further", "words"],
]

# ---- the document window search ----------------------------------------------------

NOT_RUNNING = "[Quorvel] Poser not running"
NO_CONNECT = "[Quorvel] can not connect to Quorvel.py"


def wx(title, children, id=None):
    return window("wxWindowClassNR", title, (0, 0, 800, 600), id=id, children=children)


def child(*grandchildren, title=""):
    return window("wxWindowClass", title, (0, 0, 800, 600), children=grandchildren)


PANEL = window("wxWindowClass", "panel", (10, 10, 790, 590))
SPLITTER = window("wxWindowClass", "puiwxsplitter", (0, 0, 5, 600))

# Desktops on which no document window is found.
NO_DOCUMENT_WINDOW = [
    ("empty desktop", []),
    ("other programs only", [window("Notepad", "notes.txt - Notepad")]),
    ("right structure, wrong class",
     [window("wxWindowClass", "Poser", children=[child(SPLITTER, PANEL)])]),
    ("panel without a splitter beside it", [wx("Poser", [child(PANEL)])]),
    ("panel is a direct child of the top-level window", [wx("Poser", [PANEL, child(SPLITTER)])]),
    ("panel differs in case or by a blank",
     [wx("Poser", [child(SPLITTER, window("wxWindowClass", "Panel"), window("wxWindowClass", "panel "))])]),
    ("first window with a splitter has no panel, a later one would do",
     [wx("Poser 1", [child(SPLITTER)]), wx("Poser 2", [child(SPLITTER, PANEL)])]),
]

# ---- the settings file -------------------------------------------------------------

MARKER = "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80.0\r\n"


def ini(animation=None, marker=MARKER):
    text = marker
    if animation is not None:
        text += "[ANIMATION]\r\n" + "".join(line + "\r\n" for line in animation)
    return text


# ([ANIMATION] lines or None for no section, the anim line's four fields)
ANIMATION_VALUES = [
    (None, "0 0 0 0"),
    ([], "0 0 0 0"),
    (["min=10", "max=200", "step=2", "yoyo=on"], "10 200 2 1"),
    (["min=Current", "yoyo=ON"], "-1 0 0 1"),
    (["min=C", "max=c", "step=c"], "-1 -1 0 0"),
    (["min=4294967295"], "-1 0 0 0"),
    (["max=2147483648"], "0 -2147483648 0 0"),
    # Numbers beyond 32 bits saturate; a minus sign before a bound's saturated digits
    # still negates them, as the unsigned scan negates any number.
    (["min=4294967296", "max=99999999999999999999999", "step=2147483648"], "-1 -1 2147483647 0"),
    (["min=-2147483649", "max=-4294967296", "step=-2147483649"], "2147483647 1 -2147483648 0"),
    (["step=99999999999999999999"], "0 0 2147483647 0"),
    (["step=-99999999999999999999"], "0 0 -2147483648 0"),
    (["step=-3"], "0 0 -3 0"),
    (["min=12abc", "max=abc", "step= 7 frames"], "12 0 7 0"),
    (["min=", "max=", "step=", "yoyo="], "0 0 0 0"),
    (["yoyo=online"], "0 0 0 1"),
    (["yoyo=o"], "0 0 0 0"),
    (["yoyo=yes"], "0 0 0 0"),
    (["yoyo=1"], "0 0 0 0"),
    (['min="7"', "max=  9  "], "7 9 0 0"),
    # Only 63 characters reach the scan: the trailing 2 is cut off.
    (["min=" + "0" * 62 + "12"], "1 0 0 0"),
]

# Files that give "anim 5 0 1 0": names in any case, any line end.
ANIM_FIVE_FILES = [
    "[marker]\r\nNAME=Data/patt.quorvel\r\nWidth=80mm\r\n[animation]\r\nMIN=5\r\nStep=1\r\n",
    "[MARKER]\nname=Data/patt.quorvel\nwidth=2\n[ANIMATION]\nmin=5\nstep=1\n",
    "; settings\r\n[Other]\r\nmin=99\r\n[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=0.5\r\n"
    "[ANIMATION]\r\nmin=5\r\nstep=1\r\n",
    # every form of threshold that starts the tool
    "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80\r\nThreshold=AUTO\r\n[ANIMATION]\r\nmin=5\r\nstep=1\r\n",
    "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80\r\nthreshold=\r\n[ANIMATION]\r\nmin=5\r\nstep=1\r\n",
    "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80\r\nthreshold=255\r\n[ANIMATION]\r\nmin=5\r\nstep=1\r\n",
]

_NAME = "[Quorvel] .\\Quorvel.ini [MARKER] 'name' not found"
_WIDTH = "[Quorvel] .\\Quorvel.ini [MARKER] 'width' not found"
_NOT_FOUND = "[Quorvel] .\\Quorvel.ini not found"

# (name, the settings file or None for none, the one box)
SETTINGS_ERRORS = [
    ("no file", None, _NOT_FOUND),
    ("empty file", "", _NOT_FOUND),
    ("no section", "name=Data/patt.quorvel\r\nwidth=80\r\n", _NOT_FOUND),
    ("only [ANIMATION]", "[ANIMATION]\r\nmin=1\r\n", _NAME),
    ("no name", "[MARKER]\r\nwidth=80\r\n", _NAME),
    ("empty name", "[MARKER]\r\nname=\r\nwidth=80\r\n", _NAME),
    ("no width", "[MARKER]\r\nname=Data/patt.quorvel\r\n", _WIDTH),
    ("empty width", "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=\r\n", _WIDTH),
    ("width in quotes only", '[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=""\r\n', _WIDTH),
    ("width not a number", "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=abc\r\n",
     "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal"),
    # a number, but no marker's width: the fixed pose would be sent for ever
    *((f"width {w}", f"[MARKER]\r\nname=Data/patt.quorvel\r\nwidth={w}\r\n",
       "[Quorvel] .\\Quorvel.ini [MARKER] 'width' illegal") for w in ("0", "-80", "nan", "inf", "1e300")),
    # neither a level 0..255 nor auto
    *((f"threshold {t}", f"[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80\r\nthreshold={t}\r\n",
       "[Quorvel] .\\Quorvel.ini [MARKER] 'threshold' illegal") for t in ("256", "-1", "100%", "automatic")),
    # the video the colour key shows: latest or tracked, nothing else
    ("video newest", "[MARKER]\r\nname=Data/patt.quorvel\r\nwidth=80\r\n[DISPLAY]\r\nvideo=newest\r\n",
     "[Quorvel] .\\Quorvel.ini [DISPLAY] 'video' illegal"),
]

# ---- the tracker's files -------------------------------------------------------------


def missing_tracker_files(absolute):
    """(name, the Data folder's files, the settings, the box) with the pattern path
    `absolute`, one that does not exist on the host."""
    return [
        ("both missing", (), GOOD_INI, "[Quorvel] can not load camera parameter <./Data/camera_para.dat>"),
        ("pattern missing", ("camera_para.dat",), GOOD_INI,
         "[Quorvel] can not load marker pattern <Data/patt.quorvel>"),
        ("absolute pattern path", DATA_FILES, f"[MARKER]\r\nname={absolute}\r\nwidth=80\r\n",
         f"[Quorvel] can not load marker pattern <{absolute}>"),
    ]
