"""The COM site numbers: src/capture/com_sites.h is the one list of them, the
scenario notes' table (docs/scenario.md) shows exactly that list with the call each
fault names, and the capture code passes them by name, never as bare numbers."""
import glob
import os
import re
import unittest

REPO = os.environ.get("QUORVEL_REPO", os.path.join(os.path.dirname(__file__), "..", ".."))
HEADER = os.path.join(REPO, "src", "capture", "com_sites.h")
NOTES = os.path.join(REPO, "docs", "scenario.md")

CONSTANT = re.compile(r"inline constexpr int (\w+) = (\d+);\s*//\s*(\S+)")
ROW = re.compile(r'^\|\s*(\d+)\s*\|\s*`\{"call":\s*"([^"]+)"')


def header_sites(text):
    return [(int(number), call, name) for name, number, call in CONSTANT.findall(text)]


def table_sites(text):
    return [(int(m.group(1)), m.group(2)) for m in map(ROW.match, text.splitlines()) if m]


def bare_site_numbers(source, numbers):
    """Lines of C++ source that use a site's number as a literal (comments aside)."""
    found = []
    for number, line in enumerate(source.splitlines(), 1):
        code = line.split("//", 1)[0]
        for literal in re.findall(r"(?<![\w.])(\d+)(?![\w.])", code):
            if int(literal) in numbers:
                found.append((number, literal))
    return found


class ComSitesTest(unittest.TestCase):
    def setUp(self):
        with open(HEADER) as f:
            self.header = header_sites(f.read())
        with open(NOTES) as f:
            self.table = table_sites(f.read())

    def test_the_notes_table_is_the_header_list(self):
        self.assertGreater(len(self.header), 0, "no constants read from " + HEADER)
        self.assertEqual(self.table, [(number, call) for number, call, _ in self.header])

    def test_every_site_number_is_given_once(self):
        numbers = [number for number, _, _ in self.header]
        self.assertEqual(len(numbers), len(set(numbers)))
        names = [name for _, _, name in self.header]
        self.assertEqual(len(names), len(set(names)))

    def test_capture_code_names_its_sites(self):
        numbers = {number for number, _, _ in self.header}
        for path in sorted(glob.glob(os.path.join(REPO, "src", "capture", "*.cpp"))):
            with open(path) as f:
                with self.subTest(os.path.basename(path)):
                    self.assertEqual(bare_site_numbers(f.read(), numbers), [])

    def test_the_readers_see_what_they_must(self):
        # The three readers on small texts, so that an empty reading cannot pass.
        self.assertEqual(header_sites("inline constexpr int graphCreate = 562;  // CoCreateInstance:CLSID_FilterGraph\n"),
                         [(562, "CoCreateInstance:CLSID_FilterGraph", "graphCreate")])
        self.assertEqual(table_sites('| site | fault |\n| 562 | `{"call": "CoCreateInstance:CLSID_FilterGraph"}` |\n'),
                         [(562, "CoCreateInstance:CLSID_FilterGraph")])
        self.assertEqual(bare_site_numbers("f(x, 562);  // 562\nf(x, site::graphCreate);\nchar t[562];", {562}),
                         [(1, "562"), (3, "562")])


if __name__ == "__main__":
    unittest.main()
